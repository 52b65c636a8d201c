// The commands the router agent runs, with the label and the consequence shown before sending.

export interface HubLiteCommand {
  id: string;
  label: string;
  /** Said before sending; null when the command has no consequence worth asking about. */
  consequence: string | null;
}

export const HUB_LITE_COMMANDS: readonly HubLiteCommand[] = [
  {id: 'report_now', label: 'Report now', consequence: null},
  {
    id: 'local_admin_off',
    label: 'Turn off local administration',
    consequence:
      'Disables SSH and the router’s own web interface. Nobody can log into the router on site — including you. Management continues through this app. Recovering local access without the app means a factory reset, which erases the router’s settings.',
  },
  {
    id: 'local_admin_on',
    label: 'Turn local administration back on',
    consequence:
      'Re-enables SSH and the router’s web interface, so anyone with physical access and the password can log in on site.',
  },
  {
    id: 'lockdown_on',
    label: 'Lock down traffic (cloud only)',
    consequence:
      'Blocks every device on the vessel network from reaching the internet directly. Sensors keep reporting through the hub, and management through this app keeps working. Devices that talk to their own clouds will stop until you release the lockdown.',
  },
  {
    id: 'lockdown_off',
    label: 'Release traffic lockdown',
    consequence: 'Restores normal internet access for devices on the vessel network.',
  },
  {id: 'reboot', label: 'Reboot router', consequence: 'Takes the whole vessel network down for a minute or two.'},
  {id: 'reboot_modem', label: 'Restart modem', consequence: 'Drops cellular for about 30 seconds.'},
  {id: 'gps_on', label: 'Turn GPS on', consequence: null},
  {
    id: 'reset_data',
    label: 'Reset data counter',
    consequence: 'Zeroes the router’s byte counter — use it when your plan cycle rolls over.',
  },
  {
    id: 'self_update',
    label: 'Update the reporting agent',
    consequence:
      'The router installs the newest signed version and restarts the agent. If the new one fails to start, it puts the previous one back by itself.',
  },
  {
    id: 'rollback_agent',
    label: 'Roll back the reporting agent',
    consequence: 'Restores the version that was running before the last update.',
  },
];

/** The commands the router panel offers, in its order. */
export const PANEL_COMMAND_IDS = ['report_now', 'reboot_modem', 'reboot', 'lockdown_on', 'lockdown_off'] as const;

export function hubLiteCommand(id: string): HubLiteCommand | undefined {
  return HUB_LITE_COMMANDS.find((command) => command.id === id);
}
