#include "Shell/FileTools.h"

void File_EncodeFolder(const char*)
{
}

void File_WriteChecksums(const char*, const char*)
{
}

void File_RepairAnimation(const char*, int, float)
{
}
