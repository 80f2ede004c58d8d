#pragma once
// The file tools that run over the folder of enciphered data at start-up.
// Until they land they find nothing to do.

void File_EncodeFolder(const char* folder);
void File_WriteChecksums(const char* folder, const char* gameKey);
void File_RepairAnimation(const char* folder, int keepRootOffset, float heightOffset);
