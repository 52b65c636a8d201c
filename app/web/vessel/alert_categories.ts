// The alert categories a destination may receive, in their order, with their labels and what each
// covers; the critical ones are what a member's own channel gets by default (push gets them all).
// Notification settings, marina alarm sharing and friend watch all show them by these labels.

export const ALERT_CATEGORIES = [
  {
    key: 'flood',
    label: 'Flood & water intrusion',
    critical: true,
    description: 'Bilge or leak sensor triggered, automatic water shut-off fired',
  },
  {
    key: 'shore_power',
    label: 'Shore power',
    critical: true,
    description: 'Shore power lost or restored, dock voltage out of range',
  },
  {
    key: 'battery',
    label: 'Batteries',
    critical: true,
    description: 'House or engine battery low, battery voltage readings',
  },
  {
    key: 'water',
    label: 'Fresh water system',
    critical: false,
    description: 'Valve opened or closed, watering started or stopped, volume limit, flow faults',
  },
  {
    key: 'climate',
    label: 'Climate',
    critical: false,
    description: 'Temperature or humidity out of range, freeze warning',
  },
  {key: 'security', label: 'Security & safety', critical: true, description: 'Motion, door or hatch opened, smoke'},
  {key: 'anchor', label: 'Anchor watch', critical: true, description: 'Anchor drag alarm and the inner warning ring'},
  {
    key: 'security_zone',
    label: 'Away Mode: vessel moved',
    critical: true,
    description: 'The vessel moved from where it was when Away Mode was turned on',
  },
  {
    key: 'presence',
    label: 'Away Mode: activity',
    critical: true,
    description: 'Activity while the vessel is in Away Mode',
  },
  {key: 'location', label: 'Location sharing', critical: false, description: 'Position shares with people you choose'},
  {
    key: 'health',
    label: 'System health',
    critical: false,
    description: 'Device offline, sensor battery low, gateway disconnected',
  },
] as const;

export const ALL_CATEGORY_KEYS: readonly string[] = ALERT_CATEGORIES.map((category) => category.key);
export const CRITICAL_CATEGORY_KEYS: readonly string[] = ALERT_CATEGORIES.filter((c) => c.critical).map((c) => c.key);

export function categoryLabel(key: string): string {
  return ALERT_CATEGORIES.find((category) => category.key === key)?.label ?? key;
}

export function categoryDescription(key: string): string {
  return ALERT_CATEGORIES.find((category) => category.key === key)?.description ?? '';
}
