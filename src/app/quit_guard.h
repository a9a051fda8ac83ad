#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// What quitting now would end or lose: the link, unsaved work. Each part that holds something
// the operator would miss adds a stake, so quitting asks one question that names them all.
class QuitGuard
{
public:
    // Names what is at stake ("the link to 127.0.0.2:5000"), or "" while nothing is.
    using Stake = std::function<QString()>;

    void addStake(Stake stake) { m_stakes.push_back(std::move(stake)); }
    QStringList atStake() const;
    // The question asked before quitting; "" when quitting loses nothing.
    QString question() const;

private:
    std::vector<Stake> m_stakes;
};
