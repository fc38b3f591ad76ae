/*
 * Turns state and direction numbers into picture names and label texts, and recycles the markers
 * that hold them. Take hands out the marker at the front of the free list; GiveBack resets one and
 * queues it at the back, while m_all keeps owning every marker.
 */
#include "maplib/src/CGpsSet.h"

int CGpsSet::StateIndex(int state)
{
    // C++ keeps the sign in a remainder, hence the second step: -1 % 5 is -1, plus 5 gives 4.
    return ((state % 5) + 5) % 5;
}

int CGpsSet::PictureNumber(int direction)
{
    return ((direction % 8) + 8) % 8 + 1;
}

QString CGpsSet::BitmapName(int stateIndex, int picture)
{
    static const char* const kFolders[5] = {"online", "disonline", "alarm", "alarmdisonline", "alarm"};
    return QStringLiteral("image/%1/%2.BMP").arg(QLatin1String(kFolders[StateIndex(stateIndex)])).arg(picture);
}

void CGpsSet::Reset()
{
    *this = CGpsSet();
}

void CGpsSet::SetTexts(const QString& newName, const QString& speedText, const QString& newText)
{
    name = newName;
    // Text that is no number gives 0, which replaces the default of 50.
    speed = speedText.toDouble();
    text = newText;
}

QString CGpsSet::Label(bool first) const
{
    return QStringLiteral("%1\n%2 km/h\n%3").arg(name, QString::number(speed, 'f', first ? 1 : 2), text);
}

CGpsSetPool& CGpsSetPool::Instance()
{
    static CGpsSetPool pool;
    return pool;
}

CGpsSetPool::CGpsSetPool()
{
    Grow(kInitial);
}

void CGpsSetPool::Grow(int count)
{
    for (int i = 0; i < count; ++i) {
        m_all.push_back(std::make_unique<CGpsSet>());
        m_free.push_back(m_all.back().get());
    }
}

CGpsSet* CGpsSetPool::Take()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_free.empty())
        Grow(kGrowth);
    CGpsSet* marker = m_free.front();
    m_free.pop_front();
    return marker;
}

void CGpsSetPool::GiveBack(CGpsSet* marker)
{
    if (!marker)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    marker->Reset();
    m_free.push_back(marker);
}

size_t CGpsSetPool::FreeCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_free.size();
}
