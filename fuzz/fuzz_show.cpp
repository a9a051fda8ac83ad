// The show reader on a buffer, as a show of one centre and as a site: whatever it takes is
// written again and must read back the same, as a save after an open does.
#include "show/show_document.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(
        reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QString error;
    show::ShowDocument doc;
    if (show::parseShow(bytes, doc, &error)) {
        show::ShowDocument again;
        if (!show::parseShow(show::showJson(doc), again, &error)
            || again.cabinets.size() != doc.cabinets.size()
            || again.groups.size() != doc.groups.size())
            std::abort(); // a show this program wrote must read back
        (void)doc.panelImage();
    }
    show::SiteShow site;
    if (!show::parseSite(bytes, site, &error))
        return 0;
    show::SiteShow back;
    if (!show::parseSite(show::siteJson(site), back, &error)
        || back.centres.size() != site.centres.size())
        std::abort(); // a site this program wrote must read back
    for (std::size_t i = 0; i < site.centres.size(); ++i)
        if (back.centres[i].name != site.centres[i].name
            || back.centres[i].host != site.centres[i].host
            || back.centres[i].port != site.centres[i].port
            || back.centres[i].show.cabinets.size() != site.centres[i].show.cabinets.size())
            std::abort();
    return 0;
}
