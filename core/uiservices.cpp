/*
 * Keeps the process-wide UiServices in one function-local static, made headless on first use; Ui
 * dereferences it and SetUiServices swaps it, never leaving it null.
 */
#include "uiservices.h"

namespace beacon {

namespace {

std::unique_ptr<UiServices>& slot()
{
    static std::unique_ptr<UiServices> services = std::make_unique<HeadlessUiServices>();
    return services;
}

} // namespace

UiServices::~UiServices() = default;

UiServices& Ui()
{
    return *slot();
}

std::unique_ptr<UiServices> SetUiServices(std::unique_ptr<UiServices> services)
{
    std::unique_ptr<UiServices> previous = std::move(slot());
    slot() = services ? std::move(services) : std::make_unique<HeadlessUiServices>();
    return previous;
}

} // namespace beacon
