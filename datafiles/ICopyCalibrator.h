// Calibration of recordings right after File Transfer copied them: the template is
// loaded once per Copy, then each copied header is calibrated. The recordings tools
// install the factory; without one the File Transfer copies without calibration.
#pragma once

#include <functional>
#include <memory>
#include <string>

class IProgress;

class ICopyCalibrator {
public:
    virtual ~ICopyCalibrator() = default;
    // Reads the calibration template at path. On failure the message has been shown and
    // nothing may be copied.
    [[nodiscard]] virtual bool LoadTemplate(const std::string& path) = 0;
    // Calibrates the copied recording whose header is at hdrPath, showing its progress
    // through progress (the command's window) and taking its Cancel. On failure or Cancel
    // the message has been shown, the recording is as it was copied, and the copying stops.
    [[nodiscard]] virtual bool Calibrate(const std::string& hdrPath, IProgress& progress) = 0;
};

using CopyCalibratorFactory = std::function<std::unique_ptr<ICopyCalibrator>()>;

// Installs the factory (an empty one removes it).
void SetCopyCalibratorFactory(CopyCalibratorFactory factory);
bool HasCopyCalibrator();
// A new calibrator; nullptr when no factory is installed.
std::unique_ptr<ICopyCalibrator> MakeCopyCalibrator();
