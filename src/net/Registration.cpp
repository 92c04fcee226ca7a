/*
 * Builds the parameter text for registering the PC and runs the find-then-create-or-update
 * exchange with the service host. registerServer first asks whether the machine code is known. It
 * then sends the create or the update with the same parameters and turns the reply statuses into a
 * NetResult.
 */
#include "net/Registration.h"

QString registrationParameters(const RegistrationInfo& info, const QString& internalAddress,
                               const QString& externalAddress) {
    // Values go in as they are: the service host reads them unescaped.
    // Joined piece by piece so that a "%" inside a value is never taken for a place-holder.
    return QStringLiteral("code=") + info.machineCode + QStringLiteral("&name=") + info.userName +
           QStringLiteral("&password=") + info.password + QStringLiteral("&internalIP=") +
           internalAddress + QStringLiteral("&externalIP=") + externalAddress +
           QStringLiteral("&port=") + QString::number(info.port) + QStringLiteral("&externPort=") +
           QString::number(info.externalPort);
}

NetResult registerServer(const ServiceEndpoint& endpoint, const RegistrationInfo& info,
                         const QString& internalAddress, const QString& externalAddress) {
    const ApiReply found =
        get_request(endpoint, QStringLiteral("get_find_server:code=%1").arg(info.machineCode));
    const QString parameters = registrationParameters(info, internalAddress, externalAddress);
    ApiReply last = found;
    // 404 from the find means the PC is unknown and 200 means it is known. Any other status sends
    // no second request, so last stays the find reply and is reported at the end with its body and
    // status.
    if (found.status == 404)
        last = post_request(endpoint, QStringLiteral("post_create_server"), parameters);
    else if (found.status == 200)
        last = post_request(endpoint, QStringLiteral("post_update_server"), parameters);
    if ((found.status == 404 || found.status == 200) && last.status == 200)
        return {true, {}};
    // 409 from the create or the update gets its own message, which carries the reply body.
    if ((found.status == 404 || found.status == 200) && last.status == 409)
        return {false, QStringLiteral("사용중인 이름입니다.\n%1").arg(last.body)};
    return {false,
            QStringLiteral("서버 등록 실패\n%1(%2)").arg(last.body, QString::number(last.status))};
}
