/*
 * Every open goes through one replaceable function held in a function-local static, which starts
 * as QDesktopServices::openUrl. Invalid or empty input is refused before that function is reached.
 */
#include "urlopener.h"

#include <QDesktopServices>

namespace {

bool openWithSystem(const QUrl &t_url)
{
    return QDesktopServices::openUrl(t_url);
}

UrlOpener::Opener &currentOpener()
{
    static UrlOpener::Opener opener = openWithSystem;
    return opener;
}

} // namespace

bool UrlOpener::openUrl(const QUrl &t_url)
{
    // An empty path would give an empty URL, so both checks return false without calling the
    // opener.
    if (!t_url.isValid() || t_url.isEmpty())
        return false;
    return currentOpener()(t_url);
}

bool UrlOpener::openLocalFile(const QString &t_path)
{
    if (t_path.isEmpty())
        return false;
    return openUrl(QUrl::fromLocalFile(t_path));
}

void UrlOpener::setOpener(Opener t_opener)
{
    // An empty function is never stored, so the call in openUrl always has a target.
    currentOpener() = t_opener ? std::move(t_opener) : Opener(openWithSystem);
}
