#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz corpora: small valid inputs (and a
few near misses) for the motion tool's readers, so that replay and fuzzing
start deep in the code. Run from the checkout's root."""
import io, json, os, struct, sys, zipfile, zlib

def png(width, height, depth, values):
    raw = b''
    for y in range(height):
        raw += b'\0'
        for x in range(width):
            v = values[y * width + x]
            raw += struct.pack('>H', v) if depth == 16 else bytes([v])
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, depth, 0, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))

def rgba_png(width, height):
    raw = b''.join(b'\0' + b''.join(bytes((x * 40 % 256, y * 60 % 256, 128, 255)) for x in range(width))
                   for y in range(height))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))

def lzfse_raw(data):
    # An uncompressed LZFSE block: the format's simplest valid stream.
    return b'bvx-' + struct.pack('<I', len(data)) + data + b'bvx$'

def floats(values):
    return b''.join(struct.pack('<f', v) for v in values)

def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data if isinstance(data, bytes) else data.encode())

# Depth blobs: width, height, codec byte (0 lzfse, 1 raw), then the blob.
d = 'SorvaneKit/DepthStorage/fuzz-corpus/DepthCodec_fuzz'
plane = floats([0.5, 1.25, float('nan'), 3.0, 0.0, 2.5]) + bytes([0, 1, 2, 255, 2, 1])
write(d, 'raw_3x2', bytes([3, 2, 1]) + plane)
write(d, 'lzfse_3x2', bytes([3, 2, 0]) + lzfse_raw(plane))
write(d, 'raw_1x1', bytes([1, 1, 1]) + floats([1.0]) + b'\2')
write(d, 'raw_short', bytes([3, 2, 1]) + plane[:-1])
write(d, 'lzfse_wrong_size', bytes([2, 2, 0]) + lzfse_raw(plane))
write(d, 'unknown_codec', bytes([3, 2, 3]) + plane)

# Capture folder files: odometry, camera matrix, depth PNG, confidence PNG.
d = 'SorvaneKit/CaptureImport/fuzz-corpus/FolderCapture_fuzz'
odometry = ('timestamp, frame, x, y, z, qx, qy, qz, qw\n'
            '0.0, 0, 0.1, 0.2, 0.3, 0, 0, 0, 1\n'
            '0.016, 1, 0.1, 0.2, 0.31, 0, 0.01, 0, 0.9999\n')
odometryK = ('timestamp,frame,x,y,z,qx,qy,qz,qw,fx,fy,cx,cy\r\n'
             '12.5,0,0,0,0,0,0,0,1,500,500,320,240\r\n'
             '12.6,2,0,0,0,0,0,0,1,501,501,320,240\r\n')
matrix = '500.0,0.0,319.5\n0.0,500.0,239.5\n0.0,0.0,1.0\n'
depth = png(4, 3, 16, [0, 500, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 65535, 1, 2])
portrait = png(2, 3, 16, [100, 200, 300, 400, 500, 600])
conf = png(4, 3, 8, [0, 1, 2, 2, 1, 0, 0, 1, 2, 2, 2, 2])
sep = b'\n%%\n'
write(d, 'folder', odometry.encode() + sep + matrix.encode() + sep + depth + sep + conf)
write(d, 'folder_intrinsics_no_confidence', odometryK.encode() + sep + matrix.encode() + sep + depth)
write(d, 'portrait_depth', odometry.encode() + sep + matrix.encode() + sep + portrait + sep + png(2, 3, 8, [0, 1, 2, 0, 1, 2]))
write(d, 'confidence_out_of_range', odometry.encode() + sep + matrix.encode() + sep + depth + sep + png(4, 3, 8, [3] * 12))
write(d, 'eight_bit_depth', odometry.encode() + sep + matrix.encode() + sep + conf)
write(d, 'frames_go_back', 'timestamp,frame,x,y,z,qx,qy,qz,qw\n0,1,0,0,0,0,0,0,1\n1,0,0,0,0,0,0,0,1\n')

# .r3d captures.
d = 'SorvaneKit/CaptureImport/fuzz-corpus/R3dCapture_fuzz'
def r3d(name, metadata, frames, compression=zipfile.ZIP_STORED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', compression) as z:
        z.writestr('metadata', json.dumps(metadata))
        for path, data in frames.items():
            z.writestr(path, data)
    write(d, name, out.getvalue())
K = [4.0, 0, 0, 0, 4.0, 0, 2.0, 1.5, 1]
meta = {'w': 4, 'h': 3, 'dw': 4, 'dh': 3, 'fps': 30, 'K': K, 'cameraType': 1}
depth4x3 = lzfse_raw(floats([0.5 + i / 10 for i in range(12)]))
conf4x3 = lzfse_raw(bytes([i % 3 for i in range(12)]))
r3d('one_frame', meta, {'rgbd/0.jpg': rgba_png(4, 3), 'rgbd/0.depth': depth4x3, 'rgbd/0.conf': conf4x3})
meta2 = dict(meta, frameTimestamps=[1.0, 1.5], poses=[[0, 0, 0, 1, 0, 0, 0], [0, 0, 0, 1, 0.1, 0, 0]],
             perFrameIntrinsicCoeffs=[[4, 4, 2, 1.5], [4.1, 4.1, 2, 1.5]])
r3d('two_frames_deflated', meta2, {'rgbd/0.jpg': rgba_png(4, 3), 'rgbd/0.depth': depth4x3,
                                   'rgbd/1.jpg': rgba_png(4, 3), 'rgbd/1.depth': depth4x3},
    zipfile.ZIP_DEFLATED)
r3d('portrait', dict(meta, w=3, h=4, dw=3, dh=4, cameraType=0),
    {'rgbd/0.jpg': rgba_png(3, 4), 'rgbd/0.depth': depth4x3, 'rgbd/0.conf': conf4x3})
old = {'w': 8, 'h': 6, 'fps': 60, 'K': K, 'poses': [[0, 0, 0, 1, 0, 0, 0]]}
r3d('old_without_depth_size', old, {'rgbd/0.jpg': rgba_png(8, 6), 'rgbd/0.depth': depth4x3})
r3d('bad_confidence', meta, {'rgbd/0.jpg': rgba_png(4, 3), 'rgbd/0.depth': depth4x3,
                             'rgbd/0.conf': lzfse_raw(bytes([7] * 12))})
r3d('timestamps_go_back', dict(meta2, frameTimestamps=[2.0, 1.0]),
    {'rgbd/0.jpg': rgba_png(4, 3), 'rgbd/0.depth': depth4x3, 'rgbd/1.jpg': rgba_png(4, 3), 'rgbd/1.depth': depth4x3})

# Recording JSON: a manifest, tracks and sampling settings as the writers make them.
d = 'SorvaneKit/Models/fuzz-corpus/RecordingJson_fuzz'
frame = {'arTimestamp': 1000.25, 'calibration': {'cx': 959.75, 'cy': 719.5, 'fx': 1598.5, 'fy': 1598.5,
                                                 'height': 1440, 'width': 1920},
         'cameraTracking': 'normal', 'depthCodec': 'lzfse', 'depthHeight': 192, 'depthLength': 1000,
         'depthOffset': 0, 'depthWidth': 256, 'id': 0, 'ticks': 0}
missing = dict(frame, id=1, ticks=2000, depthCodec='missing', depthWidth=0, depthHeight=0, depthLength=0,
               depthOffset=18446744073709551615, cameraTracking='limited_excessiveMotion')
manifest = {'createdAt': '2026-03-14T09:26:53Z', 'device': 'iPad Pro', 'droppedVideoFrames': 2,
            'formatVersion': 1, 'frames': [frame, missing], 'id': '0F8FAD5B-D9CB-469F-A165-70867728950E',
            'isDemo': False, 'name': 'Recording · Mar 14, 09:26:53', 'nominalFPS': 30}
write(d, 'manifest', json.dumps(manifest, indent=2, sort_keys=True, ensure_ascii=False, separators=(',', ' : ')))
write(d, 'manifest_empty', json.dumps(dict(manifest, frames=[], isDemo=True)))
tracks = [{'id': 'C0FFEE00-0000-4000-8000-000000000001', 'name': 'Ball "red"', 'seedFrame': 1,
           'points': [{'frame': 0, 'source': 'lost'},
                      {'frame': 1, 'source': 'vision', 'box': {'x': 0.1, 'y': 0.2, 'width': 0.12, 'height': 0.16},
                       'confidence': 0.875, 'samplePoint': {'x': 0.16, 'y': 0.28}, 'segmentSeed': 1},
                      {'frame': 2, 'source': 'seed'}, {'frame': 3, 'source': 'manual'},
                      {'frame': 4, 'source': 'object_overlap'}, {'frame': 5, 'source': 'identity_uncertain'}]},
          {'id': 'c0ffee00-0000-4000-8000-000000000002', 'name': 'Cup', 'seedFrame': 0, 'colorIndex': 3,
           'points': [{'frame': 0, 'source': 'lost', 'box': None}]}]
write(d, 'tracks', json.dumps(tracks, separators=(',', ':')))
write(d, 'tracks_empty', '[]')
write(d, 'settings', '{"minimumConfidence":1,"radius":2,"maximumRange":5.5}')
