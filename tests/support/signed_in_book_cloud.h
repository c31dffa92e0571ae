#pragma once

#include "core/network/http_client.h"
#include "features/auth/domain/account_state.h"
#include "features/book_cloud/presentation/book_cloud_service.h"
#include "support/fake_book_cloud_service.h"

// The application's book cloud talking to a loopback book cloud service for a signed-in account, until this
// goes (the account is then signed out again).
class SignedInBookCloud
{
public:
    SignedInBookCloud(FakeBookCloudService &service, AppDatabase &db) : api(optionsFor(service))
    {
        BookCloud::instance().useForTests(api, db);
        AppAuthState signedIn;
        signedIn.loaded = true;
        signedIn.isGuest = false;
        signedIn.userId = QStringLiteral("u1");
        AccountStateSource::instance().setState(signedIn);
    }
    ~SignedInBookCloud() { AccountStateSource::instance().setState(AppAuthState{}); }
    SignedInBookCloud(const SignedInBookCloud &) = delete;
    SignedInBookCloud &operator=(const SignedInBookCloud &) = delete;

    HttpClient api;

private:
    static BaseOptions optionsFor(const FakeBookCloudService &service)
    {
        BaseOptions options;
        options.baseUrl = service.apiBase();
        return options;
    }
};
