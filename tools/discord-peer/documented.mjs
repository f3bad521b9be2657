// Discord's own example payloads and tables from its developer documentation
// (the RPC topic, OAuth2, opcodes and status codes), as Discord prints them.
// Answers are built from copies of these, with the ids and names of the
// scenario put in, so every member a reply carries is one the docs show.

export const READY_EXAMPLE = {
  cmd: 'DISPATCH',
  data: {
    v: 1,
    config: {
      cdn_host: 'cdn.discordapp.com',
      api_endpoint: '//discord.com/api',
      environment: 'production',
    },
    user: {
      id: '53908232506183680',
      username: 'Mason',
      discriminator: '1337',
      avatar: null,
    },
  },
  evt: 'READY',
};

export const AUTHORIZE_RESPONSE_EXAMPLE = {
  cmd: 'AUTHORIZE',
  data: {
    code: 'O62Q9JzFe8BEOUzIfsAndOjNd2V4sJ',
  },
  nonce: 'f48f6176-4afb-4c03-b1b8-d960861f5216',
};

export const AUTHENTICATE_RESPONSE_EXAMPLE = {
  cmd: 'AUTHENTICATE',
  data: {
    application: {
      description: 'test app description',
      icon: 'd6b51c21c48482d5b64aa4832d92fe14',
      id: '192741864418312192',
      rpc_origins: ['http://localhost:3344'],
      name: 'test app',
    },
    expires: '2017-06-29T19:09:52.361000+00:00',
    user: {
      username: 'test user',
      discriminator: '7479',
      id: '190320984123768832',
      avatar: 'b004ec1740a63ca06ae2e14c5cee11f3',
    },
    scopes: ['rpc', 'identify'],
  },
  nonce: '5bb10a43-1fdc-4391-9512-0c8f4aa203d4',
};

// GET_SELECTED_VOICE_CHANNEL "Returns the Get Channel response, or null".
export const GET_CHANNEL_RESPONSE_EXAMPLE = {
  cmd: 'GET_CHANNEL',
  data: {
    id: '199737254929760257',
    name: 'General',
    type: 2,
    bitrate: 64000,
    user_limit: 0,
    guild_id: '199737254929760256',
    position: 0,
    voice_states: [
      {
        voice_state: {
          mute: false,
          deaf: false,
          self_mute: false,
          self_deaf: false,
          suppress: false,
        },
        user: {
          id: '190320984123768832',
          username: 'test 2',
          discriminator: '7479',
          avatar: 'b004ec1740a63ca06ae2e14c5cee11f3',
          bot: false,
        },
        nick: 'test user 2',
        volume: 110,
        mute: false,
        pan: {
          left: 1.0,
          right: 1.0,
        },
      },
    ],
  },
  nonce: 'f682697e-d257-4a17-ac0a-7e4b84e66663',
};

export const SUBSCRIBE_RESPONSE_EXAMPLE = {
  cmd: 'SUBSCRIBE',
  data: {
    evt: 'GUILD_STATUS',
  },
  nonce: 'be9a6de3-31d0-4767-a8e9-4818c5690015',
};

export const SET_USER_VOICE_SETTINGS_RESPONSE_EXAMPLE = {
  cmd: 'SET_USER_VOICE_SETTINGS',
  data: {
    user_id: '192731515703001088',
    pan: {
      left: 1.0,
      right: 1.0,
    },
    volume: 120,
    mute: false,
  },
  nonce: 'eafc8152-2248-4478-9827-8457b7900cb4',
};

export const ERROR_EXAMPLE = {
  cmd: 'AUTHORIZE',
  data: {
    code: 4007,
    message: 'No client id provided',
  },
  evt: 'ERROR',
  nonce: '5102b6f0-c769-4f37-8cca-25fb0ab22628',
};

export const VOICE_CHANNEL_SELECT_EXAMPLE = {
  cmd: 'DISPATCH',
  data: {
    channel_id: '199737254929760257',
    guild_id: '199737254929760256',
  },
  evt: 'VOICE_CHANNEL_SELECT',
};

export const VOICE_STATE_DISPATCH_EXAMPLE = {
  cmd: 'DISPATCH',
  evt: 'VOICE_STATE_CREATE',
  data: {
    voice_state: {
      mute: false,
      deaf: false,
      self_mute: false,
      self_deaf: false,
      suppress: false,
    },
    user: {
      id: '190320984123768832',
      username: 'test 2',
      discriminator: '7479',
      avatar: 'b004ec1740a63ca06ae2e14c5cee11f3',
      bot: false,
    },
    nick: 'test user 2',
    volume: 110,
    mute: false,
    pan: {
      left: 1.0,
      right: 1.0,
    },
  },
};

export const SPEAKING_DISPATCH_EXAMPLE = {
  cmd: 'DISPATCH',
  data: {
    user_id: '190320984123768832',
  },
  evt: 'SPEAKING_STOP',
};

// OAuth2's access token response.
export const ACCESS_TOKEN_RESPONSE_EXAMPLE = {
  access_token: '6qrZcUqja7812RVdnEKjpzOL4CvHBFG',
  token_type: 'Bearer',
  expires_in: 604800,
  refresh_token: 'D43f5y0ahjqew82jZ4NViEr2YafMKhue',
  scope: 'identify',
};

// RPC error codes (in ERROR replies).
export const RPC_ERROR = {
  UNKNOWN_ERROR: 1000,
  INVALID_PAYLOAD: 4000,
  INVALID_COMMAND: 4002,
  INVALID_GUILD: 4003,
  INVALID_EVENT: 4004,
  INVALID_CHANNEL: 4005,
  INVALID_PERMISSIONS: 4006,
  INVALID_CLIENT_ID: 4007,
  INVALID_ORIGIN: 4008,
  INVALID_TOKEN: 4009,
  INVALID_USER: 4010,
  OAUTH2_ERROR: 5000,
  SELECT_CHANNEL_TIMED_OUT: 5001,
  GET_GUILD_TIMED_OUT: 5002,
  SELECT_VOICE_FORCE_REQUIRED: 5003,
  CAPTURE_SHORTCUT_ALREADY_LISTENING: 5004,
};

// RPC close event codes (the CLOSE frame on IPC, the close code on the WebSocket).
export const RPC_CLOSE = {
  INVALID_CLIENT_ID: 4000,
  INVALID_ORIGIN: 4001,
  RATE_LIMITED: 4002,
  TOKEN_REVOKED: 4003,
  INVALID_VERSION: 4004,
  INVALID_ENCODING: 4005,
};

// What a command needs of the authorization: "In order to call any commands
// over RPC, you must be authenticated or you will receive a code 4006 error
// response"; rpc.voice.read "allows you to read a user's voice settings and
// listen for voice events", rpc.voice.write "allows you to update a user's
// voice settings".
export const NOT_AUTHENTICATED = 'Not authenticated or invalid scope';
export const VOICE_EVENTS = ['VOICE_STATE_CREATE', 'VOICE_STATE_UPDATE', 'VOICE_STATE_DELETE', 'SPEAKING_START', 'SPEAKING_STOP'];
export function scopeNeeded(message) {
  if (message.cmd === 'SET_USER_VOICE_SETTINGS') return 'rpc.voice.write';
  if (message.cmd === 'SUBSCRIBE' && VOICE_EVENTS.includes(message.evt)) return 'rpc.voice.read';
  return 'rpc';
}

export const copy = (value) => structuredClone(value);
