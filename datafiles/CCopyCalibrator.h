// The File Transfer's calibrator: reads the calibration template once per Copy
// and calibrates each copied recording with it (CalibrateCopiedFile).
#pragma once

#include <string>

#include "datafiles/CCalData.h"
#include "datafiles/ICopyCalibrator.h"

class CCopyCalibrator : public ICopyCalibrator {
public:
    // A read error shows its text, a file that is no template "Unexpected file
    // format." (stop icon, after a beep); the template is then empty.
    [[nodiscard]] bool LoadTemplate(const std::string& path) override;
    [[nodiscard]] bool Calibrate(const std::string& hdrPath, IProgress& progress) override;

    const CCalData& Template() const { return m_Cal; }

private:
    CCalData m_Cal;
    bool m_Loaded = false;
};

// Makes the File Transfer calibrate its copies with CCopyCalibrator.
void InstallCopyCalibrator();
