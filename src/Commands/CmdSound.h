#pragma once
// The sound commands of command files, over the channels of SoundChannel.h:
// sonido_fx FILE VOLUME plays a sound once on the first free channel of
// 1-10; sonido_fondo VERB N [VALUE [VOLUME]] drives background channel
// N + 10 (N 1-8; sonido_fondo 1 is the level's music). On an online server
// both go to the recipients' clients first and play here only when the send
// says so. A missing or unplayable file is a critical error; so is a name
// that would leave the "wav" folder, since a forwarded line may name any.

struct CmdContext;

void CmdRow_SoundFx(const CmdContext& c);
void CmdRow_BackgroundSound(const CmdContext& c);
