// The library's shut-down closes the voice sessions through this one
// function, so the live sessions' code needs nothing of the audio layer.
#pragma once

// Closes every voice session still open.
void CloseAllVoiceSessions();
