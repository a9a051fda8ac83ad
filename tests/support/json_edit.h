#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <functional>

// `root` with the value at `path` handed to `edit`: each step is a key, or an index into a
// list when it is a number. A value that `edit` leaves undefined is removed; a missing key is
// handed over undefined, so `edit` can add it.
inline QJsonValue jsonEdited(
    const QJsonValue &root, QStringList path, const std::function<void(QJsonValue &)> &edit)
{
    if (path.isEmpty()) {
        QJsonValue out = root;
        edit(out);
        return out;
    }
    const QString step = path.takeFirst();
    bool isIndex = false;
    const int index = step.toInt(&isIndex);
    if (isIndex) {
        QJsonArray a = root.toArray();
        const QJsonValue inner = jsonEdited(a[index], path, edit);
        if (inner.isUndefined())
            a.removeAt(index);
        else
            a[index] = inner;
        return a;
    }
    QJsonObject o = root.toObject();
    const QJsonValue inner
        = jsonEdited(o.contains(step) ? o[step] : QJsonValue(QJsonValue::Undefined), path, edit);
    if (inner.isUndefined())
        o.remove(step);
    else
        o[step] = inner;
    return o;
}

// Sets the value at a path such as "cabinets.2.settings.eq.1.gain_db".
inline QJsonObject jsonWith(const QJsonObject &root, const QString &path, const QJsonValue &value)
{
    return jsonEdited(root, path.split('.'), [&](QJsonValue &v) { v = value; }).toObject();
}
