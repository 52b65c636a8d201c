// The hub client as the door of the router and position modules, for their tests: what start-up
// provides, so that a test reaches a FakeHub on the virtual LAN the way the app does.

export {provideHubClientDoor} from '../hub/hub_routers';
