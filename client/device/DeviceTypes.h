// Device types of the device record that the device commands tell apart.
#pragma once

constexpr int kDevTypeRecorder3512 = 0x6001;
constexpr int kDevTypeRecorder3515 = 0x6101;
constexpr int kDevTypeJT808 = 0x6201;
