// The page's session, started at once: the hub-served copy's pre-start, then the sign-in client,
// loaded apart from the first view so that "Loading..." shows without waiting for it.

import {Session} from '../account/sign_in/session';
import {prepareHubServedCopy} from '../auth/hub_copy';
import {config} from '../base/config';

export function startPageSession(): Session {
  return new Session().start(async () => {
    const otherTabSignedIn = await prepareHubServedCopy();
    const {firebaseSignIn} = await import('../auth/firebase_service');
    return {services: {signIn: firebaseSignIn(config.signIn), cloud: {}, now: Date.now}, otherTabSignedIn};
  });
}
