// How a fake cloud route answers: it returns the JSON body of a 200, returns a Reply for another
// status, or throws a CloudFailure, which becomes the API's error object {code, error}.

export class Reply {
  constructor(
    readonly status: number,
    readonly body: unknown = null,
  ) {}
}

export class CloudFailure extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}
