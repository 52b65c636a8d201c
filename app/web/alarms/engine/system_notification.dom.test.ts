// The system notification of an alarm in each host: the desktop shell's notification add-on, the
// page's Notification in a plain browser, and what a refusal or a failure leaves.

import {afterEach, describe, expect, it, vi} from 'vitest';

import {installFakeShell} from '../../testing/fake_shell';
import {showSystemNotification} from './system_notification';

const notifications = (shell: ReturnType<typeof installFakeShell>) =>
  shell.calls.filter((call) => call.command.startsWith('plugin:notification|'));

describe('in the desktop app', () => {
  it('asks whether it may and sends the title and the body', async () => {
    const shell = installFakeShell();
    await showSystemNotification('ANCHOR DRAG', 'Vessel is 40 m out', true);
    expect(notifications(shell)).toEqual([
      {command: 'plugin:notification|is_permission_granted', args: {}},
      {command: 'plugin:notification|notify', args: {options: {title: 'ANCHOR DRAG', body: 'Vessel is 40 m out'}}},
    ]);
  });

  it('asks for permission when it has none, and sends nothing when refused', async () => {
    const shell = installFakeShell();
    shell.answer('plugin:notification|is_permission_granted', () => false);
    shell.answer('plugin:notification|request_permission', () => 'denied');
    await showSystemNotification('ANCHOR DRAG', 'out', false);
    expect(notifications(shell).map((call) => call.command)).toEqual([
      'plugin:notification|is_permission_granted',
      'plugin:notification|request_permission',
    ]);
    shell.answer('plugin:notification|request_permission', () => 'granted');
    await showSystemNotification('ANCHOR DRAG', 'out', false);
    expect(notifications(shell).at(-1)?.command).toBe('plugin:notification|notify');
  });

  it('logs a failure of the add-on to the console and goes no further', async () => {
    const shell = installFakeShell();
    shell.fail('plugin:notification|notify', 'The notification service is not running.');
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(showSystemNotification('FLOOD', 'bilge', false)).resolves.toBeUndefined();
    expect(consoleError).toHaveBeenCalledWith('Notification failed:', expect.anything());
    consoleError.mockRestore();
  });
});

describe('in a plain browser', () => {
  const shown: {title: string; options: NotificationOptions | undefined}[] = [];
  let permission: NotificationPermission = 'granted';
  const requestPermission = vi.fn(async () => permission);

  class PageNotification {
    static get permission() {
      return permission;
    }
    static requestPermission = requestPermission;
    constructor(title: string, options?: NotificationOptions) {
      shown.push({title, options});
    }
  }

  function install(state: NotificationPermission, answer: NotificationPermission = state) {
    permission = state;
    requestPermission.mockImplementation(async () => {
      permission = answer;
      return answer;
    });
    vi.stubGlobal('Notification', PageNotification);
  }

  afterEach(() => {
    vi.unstubAllGlobals();
    shown.length = 0;
    requestPermission.mockClear();
  });

  it('shows the notification, silent while quiet mode holds the sound back', async () => {
    install('granted');
    await showSystemNotification('VALVE OPENED', 'Fresh water is flowing', true);
    await showSystemNotification('ANCHOR DRAG', 'out', false);
    expect(shown).toEqual([
      {title: 'VALVE OPENED', options: {body: 'Fresh water is flowing', silent: true}},
      {title: 'ANCHOR DRAG', options: {body: 'out', silent: false}},
    ]);
    expect(requestPermission).not.toHaveBeenCalled();
  });

  it.each([
    ['default', 'granted', 1],
    ['default', 'denied', 0],
  ] as const)('asks while undecided (%s → %s)', async (state, answer, count) => {
    install(state, answer);
    await showSystemNotification('ANCHOR DRAG', 'out', false);
    expect(requestPermission).toHaveBeenCalledTimes(1);
    expect(shown).toHaveLength(count);
  });

  it('once denied neither asks nor shows', async () => {
    install('denied');
    await showSystemNotification('ANCHOR DRAG', 'out', false);
    expect(requestPermission).not.toHaveBeenCalled();
    expect(shown).toEqual([]);
  });
});
