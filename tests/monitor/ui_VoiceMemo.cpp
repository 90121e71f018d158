// Voice memos in the monitor frame, with buffers injected through a stand-in input: a clip
// during an HDD recording becomes a MARK entry of its header and a WAV file beside it, and
// the mode pane shows the capture; no input device leaves Voice off with one log line.
#include "tests/monitor/MonitorFrameFixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "monitor/logic/CVoiceRecorder.h"
#include "monitor/logic/IVoiceInput.h"
#include "monitor/logic/VoiceWaveFile.h"
#include "res/resource.h"

#ifdef QV_HAVE_PORTAUDIO
#include <portaudio.h>
#include "tests/support/TestFiles.h"
#endif

using namespace qvres;

namespace {

// What the stand-in input did and will do, shared with the test.
struct SInjected {
    EVoiceOpen result = EVoiceOpen::Opened;
    std::string error;
    IVoiceInput::Deliver deliver;
    IVoiceInput::Failure failure;
    int opens = 0;
    int closes = 0;
};

class CInjectedVoiceInput : public IVoiceInput {
public:
    explicit CInjectedVoiceInput(std::shared_ptr<SInjected> s) : m_s(std::move(s)) {}
    EVoiceOpen Open(Deliver deliver, Failure failure, std::string& errorText) override
    {
        ++m_s->opens;
        if (m_s->result == EVoiceOpen::Opened) {
            m_s->deliver = std::move(deliver);
            m_s->failure = std::move(failure);
        } else
            errorText = m_s->error;
        return m_s->result;
    }
    void Close() override
    {
        ++m_s->closes;
        m_s->deliver = nullptr;
        m_s->failure = nullptr;
    }

private:
    std::shared_ptr<SInjected> m_s;
};

bool MachineHasAudioInput()
{
#ifdef QV_HAVE_PORTAUDIO
    if (Pa_Initialize() != paNoError)
        return false;
    const bool found = Pa_GetDefaultInputDevice() != paNoDevice;
    Pa_Terminate();
    return found;
#else
    return false;
#endif
}

class VoiceMemoFrameTest : public MonitorFrameTest {
protected:
    void SetUp() override
    {
        MonitorFrameTest::SetUp();
        CMoniChartFrame::SetVoiceInputFactory([s = m_input] { return std::make_unique<CInjectedVoiceInput>(s); });
    }
    void TearDown() override
    {
        CMoniChartFrame::SetVoiceInputFactory(nullptr);
        MonitorFrameTest::TearDown();
    }
    void Voice(CMoniChartFrame* frame, bool handleQueued = true)
    {
        wxCommandEvent ev(wxEVT_MENU, ID_VOICE);
        ev.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(ev);
        if (handleQueued)
            guitest::ProcessEvents();
    }
    static std::vector<std::uint8_t> Second(int amplitude)
    {
        std::vector<std::uint8_t> b(voice::kBufferBytes);
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<std::uint8_t>(128 + (i % 2 ? amplitude : -amplitude));
        return b;
    }
    // One second of samples from the input's own thread, then handled on the UI thread.
    void Inject(int amplitude)
    {
        ASSERT_TRUE(m_input->deliver);
        std::thread([&] { m_input->deliver(Second(amplitude)); }).join();
        guitest::ProcessEvents();
        PumpUntil([] { return false; }, 50);
    }
    int CountLog(CMoniChartFrame* frame, const std::string& line)
    {
        // Each line follows its time stamp.
        int n = 0;
        for (const std::string& l : LogLines(frame))
            n += l.size() >= line.size() && l.compare(l.size() - line.size(), line.size(), line) == 0 &&
                         (l.size() == line.size() || l[l.size() - line.size() - 1] == ' ')
                     ? 1
                     : 0;
        return n;
    }

    std::shared_ptr<SInjected> m_input = std::make_shared<SInjected>();
};

} // namespace

TEST_F(VoiceMemoFrameTest, AClipDuringARecordingIsMarkedAndSavedWhenItStops)
{
    ASSERT_TRUE(Connect({"127.0.0.171"}));
    CMoniChartFrame* frame = OpenMonitor(0);
    ASSERT_TRUE(frame);
    const std::size_t dialogs = guitest::SeenDialogs().size();
    EXPECT_TRUE(frame->FrameCommandUi(ID_VOICE).enabled);
    EXPECT_FALSE(frame->FrameCommandUi(ID_VOICE).checked);
    Voice(frame);
    ASSERT_TRUE(frame->IsVoiceOn());
    EXPECT_TRUE(frame->FrameCommandUi(ID_VOICE).checked);

    // Armed without a recording: speech makes nothing.
    MenuCommand(ID_COMM_GOTO_ARMED);
    ASSERT_TRUE(m_doc->IsAcquiring());
    Inject(60);
    EXPECT_EQ(frame->GetVoiceRecorder().GetState(), EVoiceState::Listening);
    EXPECT_EQ(m_doc->GetModePaneBitmap(), IDB_MODE_MONITOR);
    EXPECT_EQ(m_doc->m_RecMarks.MarkCount(), 0u);

    // Recording: a loud buffer starts a clip, marked at the samples written.
    MenuCommand(ID_COMM_START_HDD_ACQ);
    ASSERT_TRUE(PumpUntil([&] { return m_doc->IsDataFileOpen(); }));
    const std::string dat = m_doc->m_pThreadInfo->GetDataFilePath();
    Inject(60);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsVoiceCapturing(); }));
    EXPECT_EQ(m_doc->GetModePaneBitmap(), IDB_MODE_VOICE);
    const std::vector<CMPObject> marks = m_doc->m_RecMarks.GetMarks();
    ASSERT_EQ(marks.size(), 1u);
    const std::string wavName = marks[0].GetFileText();
    const std::string stem = std::filesystem::path(dat).stem().string();
    ASSERT_EQ(wavName.size(), stem.size() + 11) << wavName;
    EXPECT_EQ(wavName.substr(0, stem.size() + 1), stem + "_");
    EXPECT_EQ(wavName.substr(wavName.size() - 4), ".wav");
    EXPECT_EQ(CountLog(frame, "MARK:" + std::to_string(marks[0].m_Position) + "," + wavName), 1);
    Inject(5);
    EXPECT_TRUE(frame->IsVoiceCapturing());

    // Stop ACQ in the middle of the clip: it is saved beside the recording.
    MenuCommand(ID_COMM_STOP_ACQ);
    ASSERT_FALSE(m_doc->IsDataFileOpen());
    EXPECT_FALSE(frame->IsVoiceCapturing());
    EXPECT_EQ(m_doc->GetModePaneBitmap(), IDB_MODE_MONITOR);
    const std::filesystem::path wav = std::filesystem::path(dat).parent_path() / wavName;
    ASSERT_TRUE(std::filesystem::exists(wav));
    EXPECT_EQ(std::filesystem::file_size(wav), 46 + 2 * voice::kBufferBytes);
    const std::string header = qvtest::ReadWholeFile(m_doc->m_HdrPath);
    EXPECT_NE(header.find(",," + wavName + ","), std::string::npos) << header;

    // Voice off closes the input.
    Voice(frame);
    EXPECT_FALSE(frame->IsVoiceOn());
    EXPECT_FALSE(frame->FrameCommandUi(ID_VOICE).checked);
    EXPECT_EQ(m_input->closes, 1);

    // The next recording: the input stops by itself in the middle of a clip. Voice goes
    // off, the clip is saved and the error is shown.
    Voice(frame);
    ASSERT_TRUE(frame->IsVoiceOn());
    MenuCommand(ID_COMM_START_HDD_ACQ);
    ASSERT_TRUE(PumpUntil([&] { return m_doc->IsDataFileOpen(); }));
    const std::string dat2 = m_doc->m_pThreadInfo->GetDataFilePath();
    EXPECT_NE(dat2, dat);
    // A buffer the input left queued before Voice went off and on again is dropped.
    IVoiceInput::Deliver stale = m_input->deliver;
    std::thread([&] { stale(Second(60)); }).join();
    Voice(frame, false);
    Voice(frame, false);
    ASSERT_TRUE(frame->IsVoiceOn());
    guitest::ProcessEvents();
    PumpUntil([] { return false; }, 50);
    EXPECT_FALSE(frame->IsVoiceCapturing());
    EXPECT_EQ(m_doc->m_RecMarks.MarkCount(), 0u);
    Inject(60);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsVoiceCapturing(); }));
    const std::string wav2 = m_doc->m_RecMarks.GetMarks().at(0).GetFileText();
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Stream is stopped");
    std::thread([&] { m_input->failure("Stream is stopped"); }).join();
    ASSERT_TRUE(PumpUntil([&] { return !frame->IsVoiceOn(); }));
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    EXPECT_EQ(m_input->closes, 3);
    EXPECT_EQ(m_doc->GetModePaneBitmap(), IDB_MODE_MONITOR);
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(dat2).parent_path() / wav2),
              46 + voice::kBufferBytes + 1);
    MenuCommand(ID_COMM_STOP_ACQ);
    MenuCommand(ID_COMM_STOP_ARMED);
    EXPECT_EQ(guitest::SeenDialogs().size(), dialogs + 1);
}

TEST_F(VoiceMemoFrameTest, NoInputDeviceLogsOneLineAndADeviceErrorIsShown)
{
    ASSERT_TRUE(Connect({"127.0.0.172"}));
    CMoniChartFrame* frame = OpenMonitor(0);
    ASSERT_TRUE(frame);
    const std::size_t dialogs = guitest::SeenDialogs().size();
    m_input->result = EVoiceOpen::NoDevice;
    Voice(frame);
    EXPECT_FALSE(frame->IsVoiceOn());
    EXPECT_FALSE(frame->FrameCommandUi(ID_VOICE).checked);
    EXPECT_EQ(CountLog(frame, "Voice: no audio input device."), 1);
    EXPECT_EQ(guitest::SeenDialogs().size(), dialogs);

    m_input->result = EVoiceOpen::Failed;
    m_input->error = "Invalid sample rate";
    guitest::ExpectDialog([](wxDialog*) { return wxID_OK; }, "Invalid sample rate");
    Voice(frame);
    EXPECT_EQ(guitest::PendingDialogs(), 0u);
    EXPECT_FALSE(frame->IsVoiceOn());
    EXPECT_EQ(CountLog(frame, "Voice: no audio input device."), 1);
}

TEST_F(VoiceMemoFrameTest, WithoutASoundCardVoiceStaysOff)
{
    // The sound card's own input, on a machine without one (as CI).
    if (MachineHasAudioInput())
        GTEST_SKIP() << "this machine has an audio input";
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    CMoniChartFrame::SetVoiceInputFactory(nullptr);
    ASSERT_TRUE(Connect({"127.0.0.173"}));
    CMoniChartFrame* frame = OpenMonitor(0);
    ASSERT_TRUE(frame);
    const std::size_t dialogs = guitest::SeenDialogs().size();
    Voice(frame);
    EXPECT_FALSE(frame->IsVoiceOn());
    EXPECT_FALSE(frame->FrameCommandUi(ID_VOICE).checked);
    EXPECT_EQ(CountLog(frame, "Voice: no audio input device."), 1);
    EXPECT_EQ(guitest::SeenDialogs().size(), dialogs);
}
