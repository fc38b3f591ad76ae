// The fuzz build of the sessions leaves the live-media library's voice
// sessions out (they need the audio layer); nothing there opens one.
#include "platform/livrane/VoiceSessionRegistry.h"

void CloseAllVoiceSessions() {}
