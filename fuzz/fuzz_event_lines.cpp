// The installation log's line reader on a buffer: every event it takes is shown and written
// again as the window and the file would.
#include "events/event_file.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const events::Event &e : events::readEventLines(bytes)) {
        (void)e.text();
        (void)QJsonDocument(e.toJson()).toJson(QJsonDocument::Compact);
    }
    return 0;
}
