// The account session of the page: it watches the signed-in user and decides what the gates see.
// For each change (and when a federated sign-in has finished its checks) it holds back while the
// sign-in screen is still checking, wipes the previous account's data (and reloads) when the
// account changed, records the user, and sends the sign-in's background calls. Until the sign-in
// client has loaded and answered once, nobody is known.

import {applyDataOwner, removeSessionHubKeys} from '../../auth/data_owner';
import {isFederatedPending, unconfirmedSignup} from '../../auth/federated_pending';
import {answerHubPings} from '../../auth/hub_copy';
import type {SignInService, SignInUser} from '../../auth/sign_in_service';
import {onWindowEvent} from '../../base/events';
import {sendLoginRecord} from '../../cloud/account_document';
import {requestWelcomeEmail} from '../../cloud/auth_calls';
import type {CloudCallOptions} from '../../cloud/cloud_write';
import {provideCloudSession} from '../../cloud/session';

/** What the session's screens and flows work with. */
export interface SignInServices {
  signIn: SignInService;
  /** How the cloud is called (the build's API by default). */
  cloud: CloudCallOptions;
  now: () => number;
}

export interface SessionState {
  /** The sign-in service has answered once. */
  answered: boolean;
  /** The recorded user; null while signed out or while a sign-in is still being checked. */
  user: SignInUser | null;
}

export interface SessionStart {
  services: SignInServices;
  /** The hub-served copy: another tab of the origin is signed in (its data must stay). */
  otherTabSignedIn: boolean;
}

export class Session {
  private current: SessionState = {answered: false, user: null};
  private readonly listeners = new Set<() => void>();
  private loaded: SignInServices | null = null;
  private readonly stops: (() => void)[] = [];
  private otherTabSignedIn = false;
  private stopped = false;

  /** `reload` starts the page anew: after a wipe, and for "Try again". */
  constructor(readonly reload: () => void = () => window.location.reload()) {}

  /** Loads the sign-in client and starts watching; a failed load leaves the start waiting. */
  start(load: () => Promise<SessionStart>): this {
    load().then(
      (start) => this.begin(start),
      (reason: unknown) => console.error('The sign-in client could not be loaded:', reason),
    );
    return this;
  }

  /** The loaded services; only screens shown after the first answer ask. */
  get services(): SignInServices {
    if (!this.loaded) throw new Error('The sign-in client has not loaded yet.');
    return this.loaded;
  }

  state = (): SessionState => this.current;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  stop(): void {
    this.stopped = true;
    for (const stop of this.stops.splice(0)) stop();
  }

  private begin({services, otherTabSignedIn}: SessionStart): void {
    if (this.stopped) return;
    this.loaded = services;
    this.otherTabSignedIn = otherTabSignedIn;
    const {signIn} = services;
    this.stops.push(
      provideCloudSession({uid: () => signIn.currentUser()?.uid ?? null, idToken: (force) => signIn.idToken(force)}),
      answerHubPings(() => this.current.user?.uid ?? null),
      signIn.onUserChanged((user) => this.changed(user)),
      onWindowEvent('federated_signin_resolved', () => this.changed(signIn.currentUser())),
    );
  }

  private set(next: SessionState): void {
    if (next.answered === this.current.answered && next.user === this.current.user) return;
    this.current = next;
    for (const listener of [...this.listeners]) listener();
  }

  private changed(user: SignInUser | null): void {
    const services = this.loaded;
    if (!services || this.stopped) return;
    // The sign-in screen is still checking this sign-in (a new federated account, a pending road).
    if (user && (user.uid === unconfirmedSignup() || isFederatedPending(services.now()))) {
      this.set({answered: true, user: this.current.user});
      return;
    }
    if (user || !this.otherTabSignedIn) {
      if (applyDataOwner(user?.uid ?? null)) {
        removeSessionHubKeys();
        this.reload();
        return;
      }
    }
    const before = this.current.user;
    this.set({answered: true, user});
    if (user && user.uid !== before?.uid) {
      void requestWelcomeEmail(services.cloud);
      void sendLoginRecord(user, services.cloud, services.now());
    }
  }
}
