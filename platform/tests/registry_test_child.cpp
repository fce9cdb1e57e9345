// A second process for the registry tests: writes into the current-user hive named by the
// environment.
//   hammer NAME COUNT  sets COUNT values NAME_i and counts each one in a shared counter
//   churn              rewrites one generation of values after another until killed
//   create NAME        says "ready", waits for its standard input to close, then opens the hive
//                      (creating it when it does not exist yet), sets the value NAME and says
//                      "created" or why not
//   exchange NAME      in each hive (user, then machine): prints the text value "Parent" of the
//                      key "Exchange" (or "missing") and sets the value NAME there
#include "platform/registry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace platform;

namespace {

int hammer(const std::string &name, int count)
{
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        RegistryKey key;
        if (RegistryKey::create(RegistryHive::CurrentUser, "Hammer\\Values", key)
                != RegistryStatus::Ok
            || key.setValue(name + "_" + std::to_string(i), RegistryValue::number(uint32_t(i)))
                != RegistryStatus::Ok)
            ++failures;

        // Read, add one, write back: only a transaction keeps two processes from losing counts.
        RegistryTransaction transaction(RegistryHive::CurrentUser);
        RegistryKey counter;
        RegistryValue value;
        if (!transaction.isActive()
            || RegistryKey::create(RegistryHive::CurrentUser, "Hammer", counter)
                != RegistryStatus::Ok) {
            ++failures;
            continue;
        }
        const uint32_t n = counter.queryValue("Counter", value) == RegistryStatus::Ok
            ? value.toNumber().value_or(0)
            : 0;
        if (counter.setValue("Counter", RegistryValue::number(n + 1)) != RegistryStatus::Ok
            || transaction.commit() != RegistryStatus::Ok)
            ++failures;
    }
    if (failures)
        std::fprintf(stderr, "hammer %s: %d failed writes\n", name.c_str(), failures);
    return failures ? 1 : 0;
}

int churn()
{
    const std::string padding(3000, 'x');
    for (uint32_t generation = 1;; ++generation) {
        RegistryTransaction transaction(RegistryHive::CurrentUser);
        RegistryKey key;
        if (!transaction.isActive()
            || RegistryKey::create(RegistryHive::CurrentUser, "Churn", key) != RegistryStatus::Ok)
            return 1;
        for (int i = 0; i < 50; ++i)
            key.setValue("V" + std::to_string(i),
                RegistryValue::text(std::to_string(generation) + ":" + padding));
        key.setValue("Generation", RegistryValue::number(generation));
        if (transaction.commit() != RegistryStatus::Ok)
            return 1;
        if (generation == 1) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}

int create(const std::string &name)
{
    std::puts("ready");
    std::fflush(stdout);
    // Released when the test closes this process's input.
    while (std::getchar() != EOF) { }
    RegistryKey key;
    RegistryStatus status = RegistryKey::create(RegistryHive::CurrentUser, "Created", key);
    if (status == RegistryStatus::Ok)
        status = key.setValue(name, RegistryValue::number(1));
    if (status != RegistryStatus::Ok) {
        std::printf("%s\n", registryStatusText(status));
        return 1;
    }
    std::puts("created");
    return 0;
}

int exchange(const std::string &name)
{
    for (RegistryHive hive : { RegistryHive::CurrentUser, RegistryHive::LocalMachine }) {
        RegistryKey key;
        RegistryValue parent;
        if (RegistryKey::create(hive, "Exchange", key) != RegistryStatus::Ok)
            return 1;
        const bool found = key.queryValue("Parent", parent) == RegistryStatus::Ok;
        std::printf("%s\n", found ? parent.toText().value_or("").c_str() : "missing");
        if (key.setValue(name, RegistryValue::text("from " + name)) != RegistryStatus::Ok)
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "hammer" && argc == 4)
        return hammer(argv[2], std::atoi(argv[3]));
    if (mode == "churn")
        return churn();
    if (mode == "create" && argc == 3)
        return create(argv[2]);
    if (mode == "exchange" && argc == 3)
        return exchange(argv[2]);
    std::fprintf(
        stderr, "usage: %s hammer NAME COUNT | churn | create NAME | exchange NAME\n", argv[0]);
    return 2;
}
