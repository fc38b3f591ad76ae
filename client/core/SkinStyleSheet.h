// The skin of the client as Qt style sheets. A theme folder under the
// program folder ("Theme/1" ...) holds the skin files named by the theme
// table ("NormalBlue.ini" ...): private-profile files whose [Skin] StyleSheet
// names the style sheet beside them (default: the skin file's name with
// ".qss"). In the style sheet "@THEME@" stands for the theme folder, so
// url(@THEME@/button.png) finds the theme's images. User-interface thread.
#pragma once

#include <QString>

// The style sheet of a skin with "@THEME@" replaced; empty when the skin
// file or its style sheet cannot be read (style sheets above 1 MiB are
// refused).
QString ReadSkinStyleSheet(const QString& folder, const QString& skinFile);
// Applies the skin to the whole application; false when it cannot be read.
bool LoadSkinStyleSheet(const QString& folder, const QString& skinFile);
