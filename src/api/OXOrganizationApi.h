/*
 * Declares the organization operations as an X-macro list whose entries give a kind, an operation
 * name and a parenthesised result type. The list is expanded inside Q_SIGNALS into the class's
 * signals.
 */
#pragma once

#include "OXApiSignals.h"
#include "OXHttpRequestWorker.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>

namespace Orvex {

// Declaring the result classes is enough, as the list names them only through pointers.
class OXUser;
class OXOrganizationDetailed;
class OXNodeWithDetailedReferences;
class OXLocation;

#define OX_ORGANIZATION_API_OPERATIONS(X)                                                                              \
    X(RESULT, getEndUsers, (QList<OXUser *> *))                                                                        \
    X(RESULT, getOrganization, (OXOrganizationDetailed *))                                                             \
    X(RESULT, getOrganizationDevices, (QList<OXNodeWithDetailedReferences *> *))                                       \
    X(RESULT, getOrganizationLocations, (QList<OXLocation *> *))

// Declared for the completeness of the client's signal interface; nothing sends its
// requests or creates it.
class OXOrganizationApi : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    OX_API_SIGNALS(OX_ORGANIZATION_API_OPERATIONS)
};

} // namespace Orvex
