// The gates before the vessel list: the start while the sign-in service has not answered, the
// e-mail confirmation, and the signed-in start with its sign-out.

import {act, screen, waitFor} from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import {afterEach, beforeEach, describe, expect, it, vi} from 'vitest';

import {emitWindowEvent} from '../base/events';
import {sentCode} from '../testing/fake_cloud/routes/account';
import {FakeCloud} from '../testing/fake_cloud/server';
import {renderPage, stopPages} from '../testing/page_session';

let cloud: FakeCloud;

// A cloud per test: a session's background calls may still arrive after its test has ended.
beforeEach(async () => {
  cloud = await FakeCloud.start();
});
afterEach(async () => {
  stopPages();
  await cloud.close();
});

describe('the start', () => {
  it('says it is still trying after 20 s without an answer, and "Try again" reloads', async () => {
    vi.useFakeTimers({toFake: ['setTimeout', 'clearTimeout']});
    const {reload} = renderPage(cloud, {signedIn: 'ann', holdFirstAnswer: true});
    expect(screen.getByRole('status').textContent).toBe('Loading...');
    await act(() => vi.advanceTimersByTimeAsync(19999));
    expect(screen.getByRole('status').textContent).toBe('Loading...');
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(
      screen.getByText("Still trying to sign you in. This usually clears on its own — if it doesn't, try again."),
    ).toBeTruthy();
    vi.useRealTimers();
    await userEvent.setup().click(screen.getByRole('button', {name: 'Try again'}));
    expect(reload).toHaveBeenCalledOnce();
  });
});

describe('the e-mail confirmation gate', () => {
  function newAccount() {
    const nia = cloud.signIn.create({email: 'nia@harbour.example', password: 'nia-sails-3'});
    // The sign-up could not send its code before the page went (a reload, a dropped connection).
    sessionStorage.setItem('ovik.signupCodeSend', 'pending:');
    localStorage.setItem('lt_data_owner_uid', nia.uid);
    return nia;
  }

  it('shows only the confirmation, sends the pending code at once, and takes only the right code', async () => {
    const nia = newAccount();
    const {signIn, reload} = renderPage(cloud, {signedIn: nia.uid});
    expect(await screen.findByRole('heading', {name: 'Confirm your email'})).toBeTruthy();
    expect(await screen.findByText('We sent a code to nia@harbour.example.')).toBeTruthy();
    expect(screen.getByRole('button', {name: 'Send a new code'})).toBeTruthy();
    expect(screen.queryByText('Loading your boats…')).toBeNull();

    const user = userEvent.setup();
    const field = screen.getByLabelText('6-digit code') as HTMLInputElement;
    const right = sentCode(cloud, nia.uid, 'email') as string;
    const wrong = right === '000000' ? '111111' : '000000';
    await user.type(field, `${wrong.slice(0, 3)}-${wrong.slice(3)}9`);
    expect(field.value).toBe(wrong);
    await user.click(screen.getByRole('button', {name: 'Confirm'}));
    expect((await screen.findByRole('alert')).textContent).toBe("That code doesn't match — check it and try again.");
    expect(reload).not.toHaveBeenCalled();

    await user.clear(field);
    await user.type(field, right);
    await user.click(screen.getByRole('button', {name: 'Confirm'}));
    await waitFor(() => expect(reload).toHaveBeenCalledOnce());
    expect(cloud.signIn.byUid(nia.uid)?.emailVerified).toBe(true);
    const done = signIn.calls.map((c) => `${c.operation}${c.args[0] === true ? '(fresh)' : ''}`);
    expect(done.slice(done.indexOf('reloadUser'))).toEqual(['reloadUser', 'idToken(fresh)']);
  });

  it.each([
    ['expired', 'That code has expired. Send a new one.'],
    ['too_many_attempts', 'Too many wrong attempts on that code. Send a new one.'],
    ['no_code', 'Send a code first.'],
  ])('words the code %s', async (code, sentence) => {
    const nia = newAccount();
    sessionStorage.removeItem('ovik.signupCodeSend');
    cloud.failNext('POST /api/verify/confirm', {status: 400, body: {code, error: 'no'}});
    renderPage(cloud, {signedIn: nia.uid});
    const user = userEvent.setup();
    expect(await screen.findByRole('button', {name: 'Send code'})).toBeTruthy();
    await user.type(screen.getByLabelText('6-digit code'), '123456');
    await user.click(screen.getByRole('button', {name: 'Confirm'}));
    expect((await screen.findByRole('alert')).textContent).toBe(sentence);
  });

  it('shows why the sign-up could not send its code, and signs out', async () => {
    const nia = newAccount();
    sessionStorage.setItem('ovik.signupCodeSend', 'failed:Our mail service is down.');
    const {reload} = renderPage(cloud, {signedIn: nia.uid});
    expect((await screen.findByRole('alert')).textContent).toBe('Our mail service is down.');
    await userEvent.setup().click(screen.getByRole('button', {name: 'Sign out'}));
    await waitFor(() => expect(reload).toHaveBeenCalledOnce());
    expect(localStorage.getItem('lt_data_owner_uid')).toBeNull();
  });

  it('lets a test account past the gate without a code', async () => {
    cloud.signIn.create({email: 'tess@example.test', password: 'tess-tacks-4'});
    const tess = cloud.signIn.byEmail('tess@example.test');
    renderPage(cloud, {signedIn: tess?.uid});
    expect(await screen.findByText('Loading your boats…')).toBeTruthy();
  });
});

describe('the signed-in start', () => {
  it('waits for the cloud to resolve the start, then offers "Sign out"', async () => {
    localStorage.setItem('lt_data_owner_uid', 'ann');
    const {reload, signIn} = renderPage(cloud, {signedIn: 'ann'});
    expect(await screen.findByText('Loading your boats…')).toBeTruthy();
    act(() => emitWindowEvent('cloud_startup_resolved'));
    // The vessel list comes by the feed.
    expect(await screen.findByText("You're signed in. How do you want to start?")).toBeTruthy();
    await userEvent.setup().click(screen.getByRole('button', {name: 'Sign out'}));
    await waitFor(() => expect(reload).toHaveBeenCalledOnce());
    expect(signIn.currentUser()).toBeNull();
  });

  it('resolves the start as soon as the vessel list and the account document are there', async () => {
    vi.useFakeTimers({toFake: ['setTimeout', 'clearTimeout']});
    // Both are there at once, from the feed's cache (the feed's own timers are fake too): the
    // vessel sync resolves the start without waiting out the 10 s.
    localStorage.setItem('sw.feed.v1.ann.user', JSON.stringify({epoch: 'e0', seq: 0, docs: []}));
    renderPage(cloud, {signedIn: 'ann'});
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(screen.getByText("You're signed in. How do you want to start?")).toBeTruthy();
  });

  it('shows the signed-out page with the sign-in screen', async () => {
    renderPage(cloud);
    expect(
      await screen.findByText(
        'Sign in to access your vessels. Your data is tied to your account and synced to the cloud, so it’s available on any device — and never shared with anyone else on this one.',
      ),
    ).toBeTruthy();
    expect(await screen.findByRole('heading', {name: 'Saltwhistler Login'})).toBeTruthy();
  });
});
