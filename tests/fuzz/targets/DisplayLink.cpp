// The display's side of the server link: chunks from the server cut anywhere, the connection ended and
// made again mid-message, the server's own DISCON in the middle of a batch. The client list keeps one
// record per ID and a valid selection, and every keepalive's tape frame reads back as it was written.
#include "display/link/LinkDispatcher.h"
#include "display/link/TapeFile.h"
#include "tests/fuzz/FuzzTarget.h"

#include <set>

namespace {

class Host : public LinkHost {
public:
    explicit Host(LinkDispatcher*& link) : link_(link) {}

    void DebugLogLine(const std::string&) override {}
    std::string TimeText() override { return "12:00:00"; }
    std::int64_t Milliseconds() override { return ticks += 997; }
    void Bullseye(double& x, double& y, double& theaterSize) override
    {
        x = 512;
        y = 480;
        theaterSize = 1024;
    }
    std::int32_t AIColor() override { return 0x0000FF; }
    bool RealLabelsVisible() override { return true; }
    void CycleArrived() override
    {
        // What the recorder writes on every keepalive.
        const LinkData& d = link_->Data();
        ByteWriter out;
        EncodeTapeFrame(out, 46000.5, d.AIPlots, d.Clients);
        const std::string bytes = out.Text();
        ByteReader in(bytes);
        TapeFrame frame;
        FUZZ_CHECK(DecodeTapeFrame(in, frame) && in.AtEnd());
        FUZZ_CHECK(EncodeTapeFrame(frame) == bytes);
    }
    // The program ends the connection in the handler, with the batch still being dispatched.
    void ServerClosed() override { link_->ResetForConnectionEnd(); }

    std::int32_t ticks = 0;

private:
    LinkDispatcher*& link_;
};

void Check(const LinkData& d)
{
    std::set<std::int16_t> ids;
    for (const ClientPlot& c : d.Clients) {
        FUZZ_CHECK(ids.insert(c.ID).second);
    }
    FUZZ_CHECK(d.SelectedPlot >= 0 && static_cast<std::size_t>(d.SelectedPlot) <= d.Clients.Count());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LinkDispatcher* self = nullptr;
    Host host(self);
    LinkDispatcher link(host);
    self = &link;
    link.Data().FriendlyList.Add("Viper");
    link.Data().FriendlyList.Add("F16");
    link.ResetForConnectionStart();
    FuzzInput input(data, size);
    PeerStep step;
    while (NextPeerStep(input, step)) {
        switch (step.Kind) {
        case PeerStepKind::Data:
            link.DataArrival(step.Bytes);
            break;
        case PeerStepKind::Close:
            link.ResetForConnectionEnd();
            break;
        case PeerStepKind::Open:
            link.ResetForConnectionStart();
            break;
        case PeerStepKind::Tick:
            // The selection of the clients window, as a click sets it.
            link.Data().SelectedPlot = static_cast<std::int32_t>(step.Arg % (link.Data().Clients.Count() + 1));
            break;
        }
        Check(link.Data());
    }
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    const std::string rs(1, '\x1e');
    const std::string pos = "       12000" + std::string("       -3500") + "       24000";
    const std::string ai = "Mig29     090012" + std::string("03") + "Viper     270140" + "45";
    std::vector<std::string> seeds;
    seeds.push_back(PeerScript()
                        .Data(0, FrameMessage("NEWCLT", "5" + rs + "Viper" + rs + "10.0.0.5" + rs + "-") +
                                     FrameMessage("NEWCLT", "3002" + rs + "Falcon3002"))
                        .Data(0, FrameMessage("INDATA", "5" + rs + pos) + FrameMessage("INDATA", "3002" + rs + pos))
                        .Tick()
                        .Data(0, FrameMessage("SYNCRO", "") + FrameMessage("AILOCA", ai) + FrameMessage("SYNCRO", ""))
                        .Data(0, FrameMessage("PLSUPD", "5" + rs + "Viper" + rs + "10.0.0.5" + rs + "O") + "INDA")
                        .Data(0, "TA5" + rs + pos + '\0' + FrameMessage("SYNCRO", "") + FrameMessage("DELCLT", "5"))
                        .Text());
    seeds.push_back(PeerScript()
                        .Data(0, FrameMessage("NEWCLT", "7" + rs + "Mig" + rs + "ip" + rs + "X") +
                                     FrameMessage("DISCON", "") + FrameMessage("INDATA", "7" + rs + pos))
                        .Open(0)
                        .Data(0, FrameMessage("AILOCA", ai.substr(0, 20)) + FrameMessage("SYNCRO", ""))
                        .Close(0)
                        .Text());
    return seeds;
}
