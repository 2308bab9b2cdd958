// A second program on the station's database: it opens the file named on
// its command line with the key given on its first line of input, begins a
// read transaction, says "ready" and holds the transaction until its input
// ends. Run as a program of its own so that the test never calls a library
// in a forked copy of itself.
#include <sqlite3.h>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: rm_db_reader <database>  (the key on the first line of input)\n";
        return 2;
    }
    std::string key;
    if (!std::getline(std::cin, key)) return 2;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_key(db, key.data(), static_cast<int>(key.size())) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::cerr << "rm_db_reader: " << (db ? sqlite3_errmsg(db) : "cannot open") << "\n";
        return 1;
    }
    std::cout << "ready" << std::endl;
    std::string rest;
    while (std::getline(std::cin, rest)) {
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return 0;
}
