// A source of voice buffers: one second of unsigned 8-bit mono samples at 11025 Hz each,
// handed over on the source's own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class EVoiceOpen {
    Opened,
    NoDevice,   // no input device: nothing opened, nothing to show
    Failed,     // the device refused; the error text says why
};

class IVoiceInput {
public:
    // Called on the source's thread with one buffer; never after Close has returned.
    using Deliver = std::function<void(std::vector<std::uint8_t> buffer)>;
    // Called once on the source's thread when the device stops by itself (the error
    // text); no buffer follows. Never after Close has returned.
    using Failure = std::function<void(std::string text)>;

    virtual ~IVoiceInput() = default;
    // Opens the default input and starts delivering. errorText is set when Failed.
    [[nodiscard]] virtual EVoiceOpen Open(Deliver deliver, Failure failure, std::string& errorText) = 0;
    // Stops delivering and closes the device; waits for the source's thread.
    virtual void Close() = 0;
};

// The sound card's default input through PortAudio (a source that never opens when the
// program was built without it).
std::unique_ptr<IVoiceInput> MakeSystemVoiceInput();
