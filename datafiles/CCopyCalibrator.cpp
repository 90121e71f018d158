/*
 * Loads a calibration template once and applies it to each recording handed over afterwards.
 * Calibrate does nothing and returns false until LoadTemplate has succeeded.
 */
#include "datafiles/CCopyCalibrator.h"

#include <memory>

#include "datafiles/CalibrateCopiedFile.h"
#include "datafiles/RecFileIo.h"
#include "model/CTextFile.h"
#include "model/IUiServices.h"

namespace {

void Refuse(const std::string& text)
{
    Ui().Beep();
    (void)Ui().MessageBox(text, MsgIcon::Error, MsgButtons::Ok);
}

} // namespace

bool CCopyCalibrator::LoadTemplate(const std::string& path)
{
    // The old template goes before the read, so a failed load can't leave the previous one in use.
    m_Cal = CCalData();
    m_Loaded = false;
    StringArray lines;
    const std::string err = ReadSmallTextLines(path, lines);
    if (!err.empty()) {
        Refuse(err);
        return false;
    }
    if (!m_Cal.ReadLines(lines, "\t")) {
        // Drops whatever ReadLines had stored before it refused the file.
        m_Cal = CCalData();
        Refuse(CTextFile::kUnexpectedFormat);
        return false;
    }
    m_Loaded = true;
    return true;
}

bool CCopyCalibrator::Calibrate(const std::string& hdrPath, IProgress& progress)
{
    return m_Loaded && CalibrateCopiedFile(hdrPath, m_Cal, &progress);
}

void InstallCopyCalibrator()
{
    SetCopyCalibratorFactory([] { return std::make_unique<CCopyCalibrator>(); });
}
