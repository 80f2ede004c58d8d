#pragma once
// Every file the menus, the console and the interface sounds read, drawn and
// synthesised here: the menu and console fonts, the slider images, the
// console background, the credits image, the interface sounds (16-bit PCM
// WAV tones) and the console's test command file.
#include "datakit/BitmapFiles.h"
#include "datakit/Collection.h"

#include <string>
#include <vector>

namespace datakit {

Bytes Shell_ConsoleBackground();
Bytes Shell_SliderTrack();
Bytes Shell_SliderKnob();
// 640 x 480, 24 bits.
Bytes Shell_CreditsImage();

// One tone: frequency glides from startHz to endHz over the duration, with a
// short attack and an exponential decay; 22050 Hz, 16-bit mono.
struct ToneSpec {
    float startHz;
    float endHz;
    int milliseconds;
};
Bytes Shell_ToneWav(const std::vector<ToneSpec>& notes);

// The files, with their paths below the program's folder ("\" separators).
std::vector<DatakitEntry> Shell_AssetEntries();

} // namespace datakit
