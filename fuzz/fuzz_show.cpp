// The show reader on a buffer: whatever it takes is written again and must read back the
// same, as a save after an open does.
#include "show/show_document.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(
        reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    show::ShowDocument doc;
    QString error;
    if (!show::parseShow(bytes, doc, &error))
        return 0;
    show::ShowDocument again;
    if (!show::parseShow(show::showJson(doc), again, &error)
        || again.cabinets.size() != doc.cabinets.size() || again.groups.size() != doc.groups.size())
        std::abort(); // a show this program wrote must read back
    (void)doc.panelImage();
    return 0;
}
