// The memory-card operations File Transfer uses: the card status, downloads, deletion
// and formatting. CDeviceCardOps does them on a connected recorder through the device
// library; each returns true only when the recorder did all of it.
#pragma once

#include <string>
#include <vector>

#include "devlink/qv580dll.h"

class CDevice;
class IProgress;

class ICardOps {
public:
    virtual ~ICardOps() = default;
    // Reads the card status again. With a progress the text "Scaning card ... " shows
    // there; without one a progress window of its own over owner shows it. False when the
    // card status could not be read.
    [[nodiscard]] virtual bool Scan(IProgress* progress, void* owner) = 0;
    // The card status of the last scan (arrays valid until the next scan).
    virtual const SDataInfo& Status() const = 0;
    // The entries the last scan could not list (their listing answer was too long): the
    // folder and name as far as they came.
    virtual std::vector<std::string> Unlisted() const { return {}; }
    // Downloads the recording at cardPath (".hdr", ".dat" and its voice files) to pcPath
    // (the ".hdr" path; the other files go beside it).
    [[nodiscard]] virtual bool Copy(const std::string& pcPath, const std::string& cardPath) = 0;
    // Deletes the recording's ".hdr" and ".dat" on the card.
    [[nodiscard]] virtual bool Delete(const std::string& cardPath) = 0;
    [[nodiscard]] virtual bool Format() = 0;
    // The recorder's address (empty: none), for what a command tells about it.
    virtual std::string Address() const { return {}; }
};

class CDeviceCardOps : public ICardOps {
public:
    explicit CDeviceCardOps(CDevice& device) : m_Device(device) {}
    bool Scan(IProgress* progress, void* owner) override;
    const SDataInfo& Status() const override;
    std::vector<std::string> Unlisted() const override;
    bool Copy(const std::string& pcPath, const std::string& cardPath) override;
    bool Delete(const std::string& cardPath) override;
    bool Format() override;
    std::string Address() const override;

private:
    CDevice& m_Device;
};
