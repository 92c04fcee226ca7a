#pragma once

#include "album/AlbumDB.h"
#include "support/Sandbox.h"

#include <QDir>
#include <gtest/gtest.h>
#include <memory>

// A sandbox whose work folder has its album database open, plus small readers of its rows.
class AlbumDBFixture : public testing::Test {
protected:
    void SetUp() override {
        sandbox = std::make_unique<Sandbox>();
        work = sandbox->WorkFolder();
        ASSERT_TRUE(db().OpenDatabase(work));
        Quick();
    }
    // Tests need no protection against power loss; without a flush per statement they run
    // many times faster. Crash safety against a killed process does not depend on it.
    static void Quick() { ASSERT_TRUE(db().executeSQL("PRAGMA synchronous=OFF")); }
    void TearDown() override {
        db().SetErrorHandler(nullptr);
        db().CloseDatabase();
    }

    static CAlbumDB& db() { return CAlbumDB::Instance(); }

    QueryRows Rows(const char* sql, const SqlValues& values = {}) {
        QueryRows rows;
        EXPECT_TRUE(db().queryDatabase2(sql, values, rows)) << sql;
        return rows;
    }
    std::string One(const char* sql, const SqlValues& values = {}) {
        const QueryRows rows = Rows(sql, values);
        return rows.empty() ? std::string("<none>") : rows[0][0];
    }
    int Count(const char* table) {
        const std::string sql = std::string("select count(*) from ") + table;
        return std::stoi(One(sql.c_str()));
    }
    QString Folder(const QString& relative) const {
        return relative.isEmpty() ? work : work + u'/' + relative;
    }
    QString MakeFolder(const QString& relative) const {
        QDir().mkpath(Folder(relative));
        return Folder(relative);
    }

    std::unique_ptr<Sandbox> sandbox;
    QString work;
};
