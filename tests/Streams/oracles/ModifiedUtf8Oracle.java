// Java's DataOutputStream.writeUTF and DataInputStream.readUTF as the oracle for the modified
// UTF-8 of the stream library: runs the oracle tool (first argument) on the same strings and
// byte sequences and reports every answer that differs. Exit status 0 when all agree.

import java.io.*;
import java.nio.charset.StandardCharsets;
import java.util.*;
import java.util.stream.*;

public class ModifiedUtf8Oracle {
    public static void main(String[] args) throws Exception {
        String tool = args[0];
        List<String> strings = strings();
        List<byte[]> encodings = new ArrayList<>();
        List<String> expectedEncodings = new ArrayList<>();
        for (String s : strings) {
            byte[] bytes = javaWrite(s);
            expectedEncodings.add(bytes == null ? "ERR" : hex(bytes));
            if (bytes != null)
                encodings.add(bytes);
        }
        encodings.addAll(malformed());

        int failures = 0;
        List<String> encodeInput = strings.stream().map(ModifiedUtf8Oracle::codePoints).collect(Collectors.toList());
        List<String> encoded = run(tool, "utf-encode", encodeInput);
        for (int i = 0; i < strings.size(); i++) {
            String ours = encoded.get(i).startsWith("ERR") ? "ERR" : encoded.get(i);
            if (!ours.equals(expectedEncodings.get(i))) {
                failures++;
                System.out.println("writeUTF differs for [" + abbreviate(encodeInput.get(i)) + "]: java "
                        + abbreviate(expectedEncodings.get(i)) + ", ours " + abbreviate(encoded.get(i)));
            }
        }

        List<String> decodeInput = encodings.stream().map(ModifiedUtf8Oracle::hex).collect(Collectors.toList());
        List<String> decoded = run(tool, "utf-decode", decodeInput);
        for (int i = 0; i < encodings.size(); i++) {
            String expected = javaRead(encodings.get(i));
            String ours = decoded.get(i).startsWith("ERR") ? "ERR" : decoded.get(i);
            if (!ours.equals(expected)) {
                failures++;
                System.out.println("readUTF differs for " + abbreviate(decodeInput.get(i)) + ": java "
                        + abbreviate(expected) + ", ours " + abbreviate(decoded.get(i)));
            }
        }
        System.out.println(strings.size() + " strings written and " + encodings.size() + " byte sequences read; "
                + failures + " differences");
        System.exit(failures == 0 ? 0 : 1);
    }

    static List<String> strings() {
        List<String> list = new ArrayList<>(List.of("", "A", "\u0000", "a\u0000b", "\u007f", "\u0080", "\u00e9",
                "\u07ff", "\u0800", "\u20ac", "\uffff", "\ud7ff", "\ue000", "A\u00e9\u20ac",
                new String(Character.toChars(0x10000)), new String(Character.toChars(0x1f600)) + "x",
                new String(Character.toChars(0x10ffff)), "\ud83d", "\ude00", "\ud83dA", "x\ude00\ud83d",
                "\u20ac".repeat(21845), "\u20ac".repeat(21846), "a".repeat(65535), "a".repeat(65536),
                "\u0000".repeat(32767), "\u0000".repeat(32768),
                new String(Character.toChars(0x1f600)).repeat(10922),
                new String(Character.toChars(0x1f600)).repeat(10923)));
        Random random = new Random(20240611);
        int[][] ranges = {{1, 0x7f}, {0x80, 0x7ff}, {0x800, 0xd7ff}, {0xe000, 0xffff}, {0x10000, 0x10ffff}, {0, 0}};
        for (int n = 0; n < 400; n++) {
            StringBuilder s = new StringBuilder();
            int length = random.nextInt(n < 390 ? 40 : 20000);
            for (int i = 0; i < length; i++) {
                int[] range = ranges[random.nextInt(ranges.length)];
                s.appendCodePoint(range[0] + random.nextInt(range[1] - range[0] + 1));
            }
            list.add(s.toString());
        }
        return list;
    }

    static List<byte[]> malformed() {
        int[][] sequences = {{0x00, 0x02, 0xc3}, {0x00, 0x01, 0xc3, 0xa9}, {0x00, 0x03, 0xe2, 0x28, 0xa1},
                {0x00, 0x01, 0x80}, {0x00, 0x01, 0xbf}, {0x00, 0x01, 0xf0}, {0x00, 0x01, 0xff},
                {0x00, 0x02, 0xc3, 0x29}, {0x00, 0x02, 0xc3, 0xe9}, {0x00, 0x03, 0xe2, 0x82, 0x2c},
                {0x00, 0x02, 0xe2, 0x82, 0xac}, {0x00, 0x02, 0xc0, 0x80}, {0x00, 0x02, 0xc1, 0x81},
                {0x00, 0x03, 0xe0, 0x80, 0x80}, {0x00, 0x06, 0xed, 0xa0, 0xbd, 0xed, 0xb8, 0x80},
                {0x00, 0x03, 0xed, 0xa0, 0xbd}, {0x00, 0x05, 0x41, 0x42}};
        List<byte[]> list = new ArrayList<>();
        for (int[] sequence : sequences) {
            byte[] bytes = new byte[sequence.length];
            for (int i = 0; i < sequence.length; i++)
                bytes[i] = (byte) sequence[i];
            list.add(bytes);
        }
        return list;
    }

    static byte[] javaWrite(String s) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        try {
            new DataOutputStream(bytes).writeUTF(s);
        } catch (UTFDataFormatException e) {
            return null;
        }
        return bytes.toByteArray();
    }

    static String javaRead(byte[] bytes) {
        try {
            return codePoints(new DataInputStream(new ByteArrayInputStream(bytes)).readUTF());
        } catch (IOException e) {
            return "ERR";
        }
    }

    static String codePoints(String s) {
        return s.codePoints().mapToObj(Integer::toHexString).collect(Collectors.joining(" "));
    }

    static String hex(byte[] bytes) {
        StringBuilder text = new StringBuilder();
        for (byte b : bytes)
            text.append(String.format("%02x", b & 0xff));
        return text.toString();
    }

    static String abbreviate(String s) {
        return s.length() <= 80 ? s : s.substring(0, 80) + "...(" + s.length() + ")";
    }

    static List<String> run(String tool, String mode, List<String> lines) throws Exception {
        Process process = new ProcessBuilder(tool, mode).redirectError(ProcessBuilder.Redirect.INHERIT).start();
        Thread writer = new Thread(() -> {
            try (Writer in = new BufferedWriter(new OutputStreamWriter(process.getOutputStream(), StandardCharsets.US_ASCII))) {
                for (String line : lines)
                    in.write(line + "\n");
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        });
        writer.start();
        List<String> answers;
        try (BufferedReader out = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.US_ASCII))) {
            answers = out.lines().collect(Collectors.toList());
        }
        writer.join();
        if (process.waitFor() != 0 || answers.size() != lines.size())
            throw new IllegalStateException(mode + " gave " + answers.size() + " answers for " + lines.size() + " inputs");
        return answers;
    }
}
