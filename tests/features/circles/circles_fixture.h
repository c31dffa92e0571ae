/*
 * Gives each test a loopback circles server, with a client, a repository and a Circles object in
 * the test's own app scope that all reach it, under an account state the tests rewrite to change
 * the reader.
 */
#pragma once

#include "core/network/http_client.h"
#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"
#include "features/circles/data/circles_repository.h"
#include "features/circles/presentation/providers/circles_providers.h"
#include "support/await_task.h"
#include "support/fake_circle_service.h"
#include "support/fake_http_server.h"
#include "support/temp_data_dir.h"

#include <QTest>
#include <gtest/gtest.h>

// The circles service on loopback, the repository and the shared state on it, and a signed-in reader.
class CirclesFixture : public ::testing::Test
{
protected:
    // The client takes its base address from the server and the repository uses the client, so
    // these members must stay declared in that order.
    CirclesFixture() : http(BaseOptions{server.origin()}), service(server), repository(http)
    {
        scope.scope().set<Circles>(std::make_unique<Circles>(http));
        signIn();
    }
    static void signIn(bool guest = false, const QString &userId = QStringLiteral("me"))
    {
        AppAuthState state;
        state.loaded = true;
        state.isGuest = guest;
        state.userId = userId;
        AccountStateSource::instance().setState(state);
    }
    static void signOut() { AccountStateSource::instance().setState(AppAuthState{}); }
    // A failed task marks the test failed but lets it run on with a default T, so T must be
    // default constructible.
    template <class T>
    static T ok(QCoro::Task<T> task)
    {
        auto outcome = awaitTask(std::move(task));
        if (outcome.error) {
            ADD_FAILURE() << "task failed";
            return T();
        }
        return *outcome.value;
    }

    TempDataDir data;
    ScopedAppScope scope;
    FakeHttpServer server;
    HttpClient http;
    FakeCircleService service;
    CirclesRepository repository;
};
