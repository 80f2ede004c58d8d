#pragma once
// What every reader of the actor library shares: bounded line reading,
// little-endian fields straight from a veVFile, the bytes a file has left
// and the "%X.%X" version lines of the text forms.
//
// None of these adds an error-log entry; the readers add their own.
#include <cstdint>

struct veVFile;

namespace veActorIo {

// One text line into buffer (size counts the zero). Fails when nothing is
// left, and when the line does not fit: a buffer that filled without a line
// feed while more bytes follow means the line was cut, and reading on would
// take its tail for the next line.
int ReadLine(veVFile* file, char* buffer, uint32_t size);

// As ReadLine, but a line that does not fit is read to its end: buffer keeps
// its head, *cut is set and 1 is returned, so a reader that skips lines it
// does not know can pass over one of any length. Fails when nothing is left.
int ReadLineHead(veVFile* file, char* buffer, uint32_t size, int* cut);

int ReadBytes(veVFile* file, void* out, uint32_t count);
int ReadU32(veVFile* file, uint32_t* value);
int ReadI32(veVFile* file, int32_t* value);
int ReadI16(veVFile* file, int16_t* value);
int ReadF32(veVFile* file, float* value);

// Bytes between the file's position and its end; 0 when the file cannot
// tell, so that no count read from it but 0 fits.
uint64_t BytesLeft(veVFile* file);
// 1 when count records of recordSize bytes can still be in the file.
int CountFits(veVFile* file, int64_t count, uint64_t recordSize);

// "%X.%X" as major * 256 + minor. 0 when fewer than two numbers convert.
int ParseVersion(const char* text, int32_t* version);

// The text after keyword when line begins with it (any letter case), else
// null.
const char* AfterKeyword(const char* line, const char* keyword);
// Removes one trailing line feed, then a carriage return that has become
// the last character.
void StripLineEnd(char* text);

// 1 when value is a finite float.
int IsFinite(float value);

} // namespace veActorIo
