#pragma once

// The endpoint classes declare their result signals from one operation list per class, an
// X-macro whose entries read X(SHAPE, operation, (result type)):
//
//   RESULT  operationSignal(T summary)
//           operationSignalE(T summary, error_type, error_str)
//           operationSignalEFull(worker, error_type, error_str)
//   NONE    operationSignal(), operationSignalE(error_type, error_str), ...EFull as RESULT
//   ORG     RESULT with qlonglong org_id last in all three
//   NODE    RESULT with int node_id last in the success and the full error signal
//
// OX_API_SIGNALS(LIST) expands to every success signal in list order, then every error
// signal, then every full error signal. moc expands these macros like the compiler does,
// so the meta object holds the signals with their parameter names. The result type is
// parenthesised so that a comma inside it (a QMap) survives the macro calls.

#define OX_API_TYPE(...) __VA_ARGS__

#define OX_API_SUCCESS_RESULT(operation, type) void operation##Signal(OX_API_TYPE type summary);
#define OX_API_SUCCESS_NONE(operation, type) void operation##Signal();
#define OX_API_SUCCESS_ORG(operation, type) void operation##Signal(OX_API_TYPE type summary, qlonglong org_id);
#define OX_API_SUCCESS_NODE(operation, type) void operation##Signal(OX_API_TYPE type summary, int node_id);

#define OX_API_ERROR_RESULT(operation, type)                                                                           \
    void operation##SignalE(OX_API_TYPE type summary, QNetworkReply::NetworkError error_type, QString &error_str);
#define OX_API_ERROR_NONE(operation, type)                                                                             \
    void operation##SignalE(QNetworkReply::NetworkError error_type, QString &error_str);
#define OX_API_ERROR_ORG(operation, type)                                                                              \
    void operation##SignalE(OX_API_TYPE type summary, QNetworkReply::NetworkError error_type, QString &error_str,      \
                            qlonglong org_id);
#define OX_API_ERROR_NODE(operation, type) OX_API_ERROR_RESULT(operation, type)

#define OX_API_FULL_RESULT(operation, type)                                                                            \
    void operation##SignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,                   \
                                QString &error_str);
#define OX_API_FULL_NONE(operation, type) OX_API_FULL_RESULT(operation, type)
#define OX_API_FULL_ORG(operation, type)                                                                               \
    void operation##SignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,                   \
                                QString &error_str, qlonglong org_id);
#define OX_API_FULL_NODE(operation, type)                                                                              \
    void operation##SignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,                   \
                                QString &error_str, int node_id);

#define OX_API_SUCCESS_SIGNAL(shape, operation, type) OX_API_SUCCESS_##shape(operation, type)
#define OX_API_ERROR_SIGNAL(shape, operation, type) OX_API_ERROR_##shape(operation, type)
#define OX_API_FULL_SIGNAL(shape, operation, type) OX_API_FULL_##shape(operation, type)
#define OX_API_CALLBACK_SLOT(shape, operation, type) void operation##Callback(OXHttpRequestWorker *worker);

#define OX_API_SIGNALS(LIST) LIST(OX_API_SUCCESS_SIGNAL) LIST(OX_API_ERROR_SIGNAL) LIST(OX_API_FULL_SIGNAL)
#define OX_API_CALLBACK_SLOTS(LIST) LIST(OX_API_CALLBACK_SLOT)

// The three signals of one operation, for the callbacks that emit them.
#define OX_API_SIGNAL_TRIPLE(Api, operation)                                                                           \
    &Api::operation##Signal, &Api::operation##SignalE, &Api::operation##SignalEFull
