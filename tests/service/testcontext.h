// A service context as main makes it, freed again when the test ends; and the fixtures.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "service/service.h"
#include "tests/support/setting.h"

class TestContext {
public:
    TestContext()
    {
        context_ = (struct ServiceContext *)calloc(1, sizeof(struct ServiceContext));
        NewList((struct List *)&context_->albums);
        context_->response = bufferNew();
    }
    ~TestContext()
    {
        serviceReleaseHandle(context_);
        struct Node *node;
        while ((node = RemHead((struct List *)&context_->albums)) != nullptr)
            entityFree((struct Entity *)node);
        bufferFree(context_->response);
        free(context_->authToken);
        serviceForgetAccount(context_);
        free(context_);
    }
    TestContext(const TestContext &) = delete;
    TestContext &operator=(const TestContext &) = delete;

    struct ServiceContext *operator->() const { return context_; }
    struct ServiceContext *get() const { return context_; }

    // Makes text the last reply, as a transfer would have left it.
    void reply(const std::string &text) const
    {
        bufferClear(context_->response);
        bufferAppend(context_->response, text.data(), (ULONG)text.size());
    }

    int albumCount() const
    {
        int n = 0;
        for (struct MinNode *m = context_->albums.mlh_Head; m->mln_Succ; m = m->mln_Succ)
            n++;
        return n;
    }
    struct Entity *album(int index) const { return entityNth(&context_->albums, index); }

    // A new public album made through the client: the list's last, or NULL when the service
    // refused it.
    struct Entity *createAlbum(const char *name) const
    {
        struct Entity *album = entityNewAlbum();
        album->name = strdup(name);
        BOOL ok = serviceCreateAlbum(context_, album, SERVICE_ACCESS_PUBLIC);
        entityFree(album);
        return ok ? this->album(albumCount() - 1) : nullptr;
    }

private:
    struct ServiceContext *context_;
};

// The body of a recorded reply of the real service (everything after the blank line), or an
// empty text when the file cannot be read.
std::string fixtureBody(const std::string &name);
