#pragma once

// The screen handler's slots the dashboard reaches by name, in one place.
namespace DashboardSlots {

inline constexpr char sendBackgroundRequest[] = "sendBackgroundRequest";
inline constexpr char sendDirect[] = "sendDirect";
inline constexpr char addDashboardItem[] = "addDashboardItem";

} // namespace DashboardSlots
