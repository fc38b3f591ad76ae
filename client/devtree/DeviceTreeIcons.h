// The 19 images of 16 × 16 pixels that every device tree shows: 0 root,
// 1 group, 2-6 and 14-18 devices, 7-13 channels (see client/treepane/DeviceTreeImage.h and
// the device model). Painted once, so no bitmap file is needed.
#pragma once

#include <QIcon>
#include <QVector>

constexpr int kDeviceTreeImageCount = 19;

// The strip, by image number. User-interface thread.
const QVector<QIcon>& DeviceTreeIcons();
