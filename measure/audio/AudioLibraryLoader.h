#pragma once
// The audio library (PortAudio, and through it ALSA and JACK) is loaded when a sound
// card is first asked for, not when the program starts: a window that never measures
// maps none of it. AudioLibraryLoader.cpp holds PortAudio's functions as the rest of
// velmora_audio calls them; each one reaches the loaded library's own.
//
// The library is looked up by its installed name in the system's library folders, as
// the dynamic linker would for a linked library; no path from input or settings takes
// part.

#include <string>

namespace velmora {

/// Loads the audio library on the first call (later calls only answer): "" once it is
/// loaded, otherwise why it could not be.
[[nodiscard]] const std::string& LoadAudioLibrary();

/// Keeps what ALSA and JACK print on their own off the terminal (the reasons that
/// matter come back as error codes); does nothing while the library is not loaded.
void QuietAudioHosts();

/// Frees ALSA's parsed configuration, which it keeps for a next user; call after the
/// last user has shut the library down.
void FreeAudioHostConfig();

}  // namespace velmora
