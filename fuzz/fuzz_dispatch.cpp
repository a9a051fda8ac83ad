// Headless dispatch: random frames, sealed so they pass reassembly, go through the main
// window's link to every receiver (the control centre with its factory editor path where
// built, the editor) with four full lines on the panel and a cabinet open in the editor. Some
// inputs first lay the panel and home page out from a panel image made of their bytes.
#include "app/main_window.h"
#include "panel/line_array_panel.h"
#include "platform/platform.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace protocol;

namespace {

TLineArrayEditor *window = nullptr;

void openEditor()
{
    TLineArrySonForm &panel = *window->panel();
    panel.groupAssign(1, 2, 3);
    panel.OpenDeviceEditor(1, 2);
}

// Records of [command, line address, device, payload length, payload...] become frames.
Bytes framesOf(ByteView records)
{
    Bytes stream;
    std::size_t i = 0;
    while (i + 4 <= records.size()) {
        const int command = records[i], line = records[i + 1], device = records[i + 2];
        const std::size_t length = std::min<std::size_t>(records[i + 3], records.size() - i - 4);
        Parameter f(int(kMinFrameLength + length), command);
        f.setLineAddress(line);
        f.setDeviceId(device);
        for (std::size_t k = 0; k < length; ++k)
            f.setByte(int(kHeaderLength + k), records[i + 4 + k]);
        f.seal();
        stream.insert(stream.end(), f.data(), f.data() + f.length());
        i += 4 + length;
    }
    return stream;
}

} // namespace

// Qt and fontconfig keep caches for the life of the process; they are not leaks of ours.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt's own globals are gone by the time static objects would be.
    new QApplication(*argc, *argv);
    platform::setMessageHook([](platform::MessageKind, const QString &) { return true; });
    window = new TLineArrayEditor;
    TLineArrySonForm &panel = *window->panel();
    for (int n = 1; n <= 4; ++n) {
        panel.chooseColumn(n);
        panel.lineMenu(12);
    }
    openEditor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    ByteView rest(data + 1, size - 1);
    if (data[0] == 0xA5) {
        Load_AllParameter image;
        const std::size_t n = std::min<std::size_t>(rest.size(), kPanelImageSize);
        std::copy_n(rest.begin(), n, image.image().begin());
        window->centre().openLayout(image);
        rest = rest.subspan(n);
        openEditor();
    }
    window->link().take(framesOf(rest));
    QCoreApplication::processEvents();
    return 0;
}
