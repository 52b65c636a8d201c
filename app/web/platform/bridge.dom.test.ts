import {afterEach, describe, expect, it, vi} from 'vitest';

import {installFakeShell} from '../testing/fake_shell';

// Far above the normal case: the first call loads the shell's client module.
const SLOW = {timeout: 10000};

// Each test gets fresh modules, so that whether the shell's client was loaded can be seen.
async function freshBridge() {
  vi.resetModules();
  const loaded = vi.fn();
  vi.doMock('./shell_client', async (importOriginal) => {
    loaded();
    return importOriginal();
  });
  return {bridge: await import('./bridge'), loaded};
}

afterEach(() => {
  vi.doUnmock('./shell_client');
});

describe('outside the desktop shell', () => {
  it('invokeNative rejects without loading the shell client', async () => {
    const {bridge, loaded} = await freshBridge();
    await expect(bridge.invokeNative('local_ipv4s')).rejects.toThrow(bridge.NO_DESKTOP_BRIDGE);
    expect(loaded).not.toHaveBeenCalled();
  });

  it('listenNative resolves with a harmless unsubscribe and the handler never runs', async () => {
    const {bridge, loaded} = await freshBridge();
    const handler = vi.fn();
    const unsubscribe = await bridge.listenNative('flood-alarm', handler);
    window.dispatchEvent(new Event('flood-alarm'));
    unsubscribe();
    unsubscribe();
    expect(handler).not.toHaveBeenCalled();
    expect(loaded).not.toHaveBeenCalled();
  });
});

describe('in the desktop shell', () => {
  it('invokeNative passes named arguments and resolves with the JSON result', async () => {
    const shell = installFakeShell();
    const {bridge, loaded} = await freshBridge();
    shell.answer('read_nmea', (args) => `$GPGGA from ${String(args.host)}`);
    const [a, b] = await Promise.all([
      bridge.invokeNative('read_nmea', {host: '10.77.0.2', port: 10110, protocol: 'udp', timeoutMs: 500}),
      bridge.invokeNative('local_ipv4s'),
    ]);
    expect(a).toBe('$GPGGA from 10.77.0.2');
    expect(b).toEqual(['10.77.0.1']);
    expect(shell.calls.map((c) => c.command)).toEqual(['read_nmea', 'local_ipv4s']);
    expect(shell.calls[0]?.args).toEqual({host: '10.77.0.2', port: 10110, protocol: 'udp', timeoutMs: 500});
    expect(loaded).toHaveBeenCalledTimes(1);
  });

  it("invokeNative rejects with the command's own sentence", async () => {
    const shell = installFakeShell();
    const {bridge} = await freshBridge();
    shell.answer('get_local_ip', () => {
      throw 'Could not determine local IP: no adapter is up';
    });
    const failure = bridge.invokeNative('get_local_ip');
    await expect(failure).rejects.toThrow('Could not determine local IP: no adapter is up');
    await expect(failure).rejects.toMatchObject({name: 'NativeCommandError'});
  });

  it('listenNative delivers each event with its payload until unsubscribed', async () => {
    const shell = installFakeShell();
    const {bridge} = await freshBridge();
    const chunks: string[] = [];
    const unsubscribe = await bridge.listenNative('nmea-data', (e) => chunks.push(`${e.payload.id}:${e.payload.text}`));
    expect(shell.calls[0]).toMatchObject({
      command: 'plugin:event|listen',
      args: {event: 'nmea-data', target: {kind: 'Any'}},
    });
    shell.emit('nmea-data', {id: 'gps1', text: '$GPRMC,'});
    shell.emit('flood-alarm', null);
    shell.emit('nmea-data', {id: 'gps1', text: '123519'});
    unsubscribe();
    shell.emit('nmea-data', {id: 'gps1', text: 'late'});
    expect(chunks).toEqual(['gps1:$GPRMC,', 'gps1:123519']);
    await vi.waitFor(() => expect(shell.listenerCount('nmea-data')).toBe(0), SLOW);
    expect(shell.callbackCount()).toBe(0);
  });
});
