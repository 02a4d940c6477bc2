#pragma once

#include "OXApiSignals.h"
#include "OXHttpRequestWorker.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>

namespace Orvex {

#define OX_GROUPS_API_OPERATIONS(X) X(RESULT, getGroupDeviceIds, (QList<qint32> *))

// Declared for the completeness of the client's signal interface; nothing sends its
// requests or creates it.
class OXGroupsApi : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    OX_API_SIGNALS(OX_GROUPS_API_OPERATIONS)
};

} // namespace Orvex
