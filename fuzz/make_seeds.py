#!/usr/bin/env python3
"""Writes the fuzz seed corpus and the regression inputs of faults found so far.

usage: make_seeds.py GROOVE_BUNDLE  (a bundle written by the acceptance run; its project
document and manifest are the templates of the small seed bundle)
"""
import hashlib, io, json, os, struct, subprocess, sys, tempfile, zipfile

here = os.path.dirname(os.path.abspath(__file__))

def put(kind, folder, name, data):
    path = os.path.join(here, kind, folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)

def wav(frames, channels=2, rate=44100):
    pcm = b''.join(struct.pack('<h', (i * 97 % 2000) - 1000) for i in range(frames * channels))
    return (b'RIFF' + struct.pack('<I', 36 + len(pcm)) + b'WAVEfmt ' +
            struct.pack('<IHHIIHH', 16, 1, channels, rate, rate * channels * 2, channels * 2, 16) +
            b'data' + struct.pack('<I', len(pcm)) + pcm)

def bundle(project, assets, tamper=None):
    manifest = {"bundleVersion": 1, "product": "murrel-quindle", "projectSchemaVersion": 2,
                "projectEntry": "project.json", "projectSizeBytes": len(project),
                "projectSha256": hashlib.sha256(project).hexdigest()}
    def asset(entry, original, data):
        return {"entry": entry, "originalName": original, "mediaType": "audio/wav",
                "sizeBytes": len(data), "sha256": hashlib.sha256(data).hexdigest()}
    manifest["source"] = asset("assets/source.wav", "groove.wav", assets["source"])
    manifest["stems"] = {k: asset("assets/stems/%s.wav" % k, "%s.wav" % k, assets[k])
                         for k in ("accompaniment", "bass")}
    text = json.dumps(manifest, indent=2).encode()
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w') as z:
        z.writestr("manifest.json", text, zipfile.ZIP_DEFLATED)
        z.writestr("project.json", project, zipfile.ZIP_DEFLATED)
        z.writestr("assets/source.wav", assets["source"], zipfile.ZIP_STORED)
        for k in ("accompaniment", "bass"):
            z.writestr("assets/stems/%s.wav" % k, assets[k], zipfile.ZIP_STORED)
    data = bytearray(out.getvalue())
    if tamper:
        tamper(data)
    return bytes(data), text

def zstd(data):
    return subprocess.run(['zstd', '-q', '-c', '-19'], input=data, stdout=subprocess.PIPE, check=True).stdout

def cpak(model, stride):
    n, m = len(model), len(model) // stride
    shuffled = b''.join(bytes(model[p + k * stride] for k in range(m)) for p in range(stride)) + model[m * stride:]
    return (b'CPAK' + bytes([1, stride]) + struct.pack('<Q', n) + hashlib.sha256(model).digest() + zstd(shuffled))

def ffmpeg(args, suffix):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, 'out' + suffix)
        subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'quiet', '-y'] + args + [path], check=True)
        return open(path, 'rb').read()

def # Signature files as release tools write them: one line, lines of 76 (base64), CR LF breaks.
def signature_seeds():
    import base64
    # The published Ed25519 test signature of the empty message (RFC 8032, test 1).
    sig = bytes.fromhex('e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b')
    text = base64.b64encode(sig)
    put('corpus', 'signature_file', 'one-line.sig', text + b'\n')
    put('corpus', 'signature_file', 'wrapped.sig', text[:76] + b'\n' + text[76:] + b'\n')
    put('corpus', 'signature_file', 'crlf.sig', text[:64] + b'\r\n' + text[64:] + b'\r\n')

main():
    with zipfile.ZipFile(sys.argv[1]) as z:
        project = z.read("project.json")
    small = {"source": wav(400), "accompaniment": wav(400), "bass": wav(400)}
    good, manifest = bundle(project, small)
    put('corpus', 'bundle_open', 'small.murq', good)
    legacy = json.loads(project)
    legacy["schemaVersion"] = 1
    put('corpus', 'bundle_open', 'legacy.json', json.dumps(legacy).encode())

    def wrong_count(data):
        eocd = data.rfind(b'PK\x05\x06')
        data[eocd + 8] += 1
        data[eocd + 10] += 1
    put('crashers', 'bundle_open', 'wrong-entry-count.murq', bundle(project, small, wrong_count)[0])
    put('corpus', 'project_json', 'project.json', project)
    put('corpus', 'project_json', 'legacy.json', json.dumps(legacy).encode())
    put('corpus', 'manifest', 'manifest.json', manifest)

    pattern = bytes((i * 7919 >> 5) & 0xFF for i in range(4096))
    for stride in (1, 2, 4):
        put('corpus', 'packed_model', 'stride%d.cpak' % stride, cpak(pattern[:1001], stride))
    # Decoded lengths on zstd's block boundary once failed as "incomplete frame".
    put('crashers', 'packed_model', 'boundary-131072.cpak', cpak(bytes(131072), 1))
    put('crashers', 'packed_model', 'declares-2gib.cpak',
        b'CPAK' + bytes([1, 1]) + struct.pack('<Q', 2 << 30) + bytes(32) + zstd(bytes(1 << 16)))

    model = pattern[:3000]
    packed = zstd(b''.join(bytes(model[p + k * 4] for k in range(750)) for p in range(4)))
    prefix = struct.pack('<Q', len(model) - 1) + hashlib.sha256(model).digest()
    put('corpus', 'model_codec', 'model.bin', prefix + packed)

    put('corpus', 'audio_snapshot', 'tone.wav', wav(2000))
    tone = ['-f', 'lavfi', '-i', 'sine=frequency=220:sample_rate=22050:duration=0.1']
    put('corpus', 'audio_snapshot', 'tone.flac', ffmpeg(tone + ['-c:a', 'flac'], '.flac'))
    put('corpus', 'audio_snapshot', 'tone.mp3', ffmpeg(tone + ['-c:a', 'libmp3lame'], '.mp3'))
    put('corpus', 'audio_snapshot', 'tone.aiff', ffmpeg(tone, '.aiff'))
    put('corpus', 'audio_snapshot', 'tone.ogg', ffmpeg(tone + ['-c:a', 'libvorbis'], '.ogg'))
    pcm_seeds()
    # A LIST chunk declaring about 2 GB made the framework zero-fill that much.
    head = (b'RIFF' + struct.pack('<I', 4000) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 1, 2, 44100, 176400, 4, 16) +
            b'LIST' + struct.pack('<I', 0x7FFFFFF0) + b'INFO' + b'INAM' + struct.pack('<I', 0x7FFFFFE0))
    put('crashers', 'audio_snapshot', 'huge-list-chunk.wav', head + b'a' * (4096 - len(head)))
    # 8 channels at 192 kHz declaring 460 s: 706 million samples from a few kilobytes.
    flac = bytearray(ffmpeg(['-f', 'lavfi', '-i', 'anullsrc=r=192000:cl=7.1', '-t', '0.2', '-c:a', 'flac'], '.flac'))
    info = struct.unpack('>Q', flac[18:26])[0]
    info = (info & ~((1 << 36) - 1)) | (460 * 192000)
    flac[18:26] = struct.pack('>Q', info)
    put('crashers', 'audio_snapshot', 'wide-silent-declared.flac', bytes(flac))
    comm = struct.pack('>hIh', 2, 0xFFFFFFFF, 16) + bytes([0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0])
    body = b'AIFF' + b'COMM' + struct.pack('>I', len(comm)) + comm + b'SSND' + struct.pack('>I', 72) + bytes(72)
    put('crashers', 'audio_snapshot', 'frames-ffffffff.aiff', b'FORM' + struct.pack('>I', len(body)) + body)
    put('crashers', 'bundle_open', 'frames-ffffffff.aiff', b'FORM' + struct.pack('>I', len(body)) + body)

    release_feed_seeds()
    signature_seeds()

# The PCM forms that skip the framework's decoder: extensible 24-bit, float, 8-bit, big-endian.
def pcm_seeds():
    frames = 300
    samples = bytes((i * 37 + 11) & 0xFF for i in range(frames * 2 * 3))
    guid = struct.pack('<H', 1) + bytes([0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71])
    fmt = struct.pack('<HHIIHH', 0xFFFE, 2, 48000, 48000 * 6, 6, 24) + struct.pack('<HHI', 22, 24, 3) + guid
    ext = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(samples)) + samples
    put('corpus', 'audio_snapshot', 'extensible24.wav', b'RIFF' + struct.pack('<I', len(ext)) + ext)
    tone = ['-f', 'lavfi', '-i', 'sine=frequency=220:sample_rate=22050:duration=0.05']
    put('corpus', 'audio_snapshot', 'float.wav', ffmpeg(tone + ['-c:a', 'pcm_f32le'], '.wav'))
    put('corpus', 'audio_snapshot', 'u8.wav', ffmpeg(tone + ['-ac', '2', '-c:a', 'pcm_u8'], '.wav'))
    put('corpus', 'audio_snapshot', 's24.aiff', ffmpeg(tone + ['-c:a', 'pcm_s24be'], '.aiff'))
    put('corpus', 'audio_snapshot', 's16.caf', ffmpeg(tone + ['-ac', '2', '-c:a', 'pcm_s16le'], '.caf'))

def release_feed_seeds():
    name = 'murrel-quindle-0.1.15-linux-x64.AppImage'
    download = {"version": "0.1.15", "fileName": name, "size": 1234, "sha256": 'a' * 64,
                "url": "https://dl.example.test/downloads/murrel-quindle/" + name,
                "platform": "linux-x64", "arch": "x86_64", "kind": "appimage"}
    offer = {"product": "murrel-quindle", "currentVersion": "0.1.14", "latestVersion": "0.1.15",
             "channel": "stable", "updateAvailable": True, "download": download}
    put('corpus', 'release_feed', 'offer.json', json.dumps(offer).encode())
    put('corpus', 'release_feed', 'no-update.json',
        json.dumps(["murrel-quindle", "0.1.14", "0.1.14", "stable", False, None]).encode())

main()
