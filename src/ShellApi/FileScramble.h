#pragma once
// The program's reversible byte scrambler, keyed by a file name, and the
// pseudo-random generator it draws from. Writers and readers of enciphered
// files (".enc" copies, checksum files, save games, command files) must all
// go through these so that they share one table and one generator.
#include <cstddef>
#include <cstdint>

// Keys are cut to this many characters.
constexpr size_t kScrambleKeyMax = 63;

// The process-wide generator: a 32-bit linear congruential state; each draw
// gives a 15-bit value. A scramble reseeds it.
void Prng_Seed(uint32_t seed);
int Prng_Next(void);

// Scrambles (mode 1) or unscrambles (mode 0) at most length bytes of buffer
// in place; unscrambling gives back every byte. Zero bytes stay zero and no
// other byte becomes zero, so a scrambled text keeps its length for readers
// that stop at its first zero. Unscrambling with a name holding ".enc" or
// ".ENC" keys with the name minus its last four characters, so a copy and
// its plain counterpart share one key. Letters of the key count as upper
// case.
void File_Scramble(const char* name, int mode, uint8_t* buffer, size_t length);
