// The hub client as the door of the router and position modules, for their tests: what start-up
// provides, so that a test reaches a FakeHub on the virtual LAN (or the fake cloud) the way the app does.

export {wireHubClientDoor} from '../hub/hub_client_door';
export {fetchHubHeardAt} from '../hub/hub_online';
